// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's context menu and the folder commands.
#include "app/enduserfm.h"

#include "catalog/catalogpaths.h"
#include "dialogs/copydial.h"
#include "dialogs/createnewdoc.h"
#include "dialogs/deldial.h"
#include "dialogs/movdial.h"
#include "dialogs/newnamedoc.h"
#include "dialogs/newnamefold.h"
#include "operations/operations.h"
#include "platform/datetime.h"
#include "widgets/dispatch.h"
#include "widgets/msgbox.h"
#include "widgets/treeview.h"

#include <QMenu>

using widgets::guarded;

// The actions appear in the order of the item calls. The enabled flags given here last until the
// menu is first opened with a node selected, when PopupMenu1Popup sets them by level. buildkeys
// attaches shortcuts to N4, N7 and others, so these pointers must be set before it runs.
void TForm1::buildmenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [&](const char* name, const QString& caption, bool enabled,
                    void (TForm1::*handler)()) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, guarded([this, handler] { (this->*handler)(); }));
        return a;
    };
    N1 = item("N1", QStringLiteral("КОПІЯ"), true, &TForm1::N1Click);
    N2 = item("N2", QStringLiteral("ПЕРЕМІЩЕННЯ"), true, &TForm1::N2Click);
    N4 = item("N4", QStringLiteral("ЗНИЩИТИ"), true, &TForm1::N4Click);
    N7 = item("N7", QStringLiteral("ЗМІНА НАЗВИ"), false, &TForm1::N7Click);
    N8 = item("N8", QStringLiteral("НОВИЙ ДОКУМЕНТ"), true, &TForm1::N8Click);
    N6 = item("N6", QStringLiteral("НОВА ПАПКА"), true, &TForm1::N6Click);
    N3 = item("N3", QStringLiteral("ЗНИЩИТИ ПАПКУ"), true, &TForm1::N3Click);
    // The desktop's own ways with a document, after the catalog's commands.
    N9 = item("N9", QStringLiteral("Відкрити за допомогою…"), false, &TForm1::N9Click);
    N10 = item("N10", QStringLiteral("Показати в теці"), false, &TForm1::N10Click);
    PopupMenu1->addSeparator();
    NUndo = item("NUndo", QStringLiteral("СКАСУВАТИ"), false, &TForm1::NUndoClick);
    NFullText = item("NFullText", QStringLiteral("ПОШУК У ТЕКСТІ"), true, &TForm1::fulltextopen);
    TreeView1->setpopupmenu(PopupMenu1);
    connect(TreeView1, &widgets::TTreeView::PopupAboutToOpen, this,
            guarded([this] { PopupMenu1Popup(); }));
}

// With no node selected only NUndo is refreshed; the other actions keep the state of the last
// opening.
void TForm1::PopupMenu1Popup() {
    // Whatever is selected, as Ctrl+Z.
    NUndo->setEnabled(!m_undo.empty());
    const int i = TreeView1->selected();
    if (i < 0) return;
    const int level = TreeView1->level(i);
    // The tree has cabinets at level 0, folders at 1 and documents at 2. A selected folder thus
    // enables N8 and N3 and disables the rest of the node commands.
    const bool document = level == 2, folder = level == 1, cabinet = level == 0;
    N1->setEnabled(document);
    N2->setEnabled(document);
    N4->setEnabled(document);
    N7->setEnabled(document);
    N8->setEnabled(folder);
    N6->setEnabled(cabinet);
    N3->setEnabled(folder);
    N9->setEnabled(document);
    N10->setEnabled(document);
}

// The common path of the commands that have a dialog window: it runs modally for the selected
// node, hands over its undo record if it has one, and the tree is rebuilt whether or not there was
// a record.
void TForm1::windowcommand(dialogs::NodeForm* window) {
    const int i = TreeView1->selected();
    if (i < 0) return;
    window->ShowModalFor(*TreeView1, i);
    if (const auto done = window->takeundo()) keepundo(*done);
    // Last, because i counts nodes of the tree as it was before the rebuild.
    updatetree();
}

void TForm1::N1Click() {
    windowcommand(Form3);
}
void TForm1::N2Click() {
    windowcommand(Form4);
}
void TForm1::N4Click() {
    windowcommand(Form5);
}
void TForm1::deletepermanently() {
    // Form5 also serves N4Click, so the flag must not outlive this call. The destructor clears it
    // even when windowcommand throws or returns early for want of a selection; otherwise the next
    // ordinary delete would be permanent too.
    struct Reset {
        ~Reset() { Form5->permanently = false; }
    } reset;
    Form5->permanently = true;
    windowcommand(Form5);
}
void TForm1::N7Click() {
    windowcommand(Form8);
}
void TForm1::N8Click() {
    windowcommand(Form11);
}

void TForm1::N6Click() {
    const int i = TreeView1->selected();
    if (i < 0) return;
    // newfoldname is read only after this returns, as the window supplies the name.
    Form6->ShowModal();
    if (Form6->cancelled()) return; // Escape: no folder, nothing to rebuild
    // The moment is the one at which the window was closed.
    keepundo(operations::newfolder(pathlist.at(i), newfoldname, platform::now()).undo);
    updatetree();
}

// Needs a folder selected, since the parent's path is taken as the cabinet; the menu and the keys
// offer it at level 1 only.
void TForm1::N3Click() {
    const int i = TreeView1->selected();
    if (i < 0) return;
    const QString folder = pathlist.at(i);
    const QString cabinet = pathlist.at(TreeView1->parentof(i));
    const operations::Outcome outcome =
        operations::deletefolder(cabinet, catalog::foldersection(folder));
    // Three ways out: done keeps an undo record and reloads; refused with nothing changed leaves
    // the tree alone; refused but changed reloads without an undo record.
    if (!outcome.done()) {
        widgets::warning(outcome.refusal);
        // A folder another instance changed: the tree shows the catalog as it is now.
        if (!outcome.changed) return;
    }
    if (outcome.done()) keepundo(outcome.undo);
    updatetree();
}

// Sets the menu item at once as well, since PopupMenu1Popup refreshes it only when the menu opens.
void TForm1::keepundo(std::shared_ptr<const operations::UndoRecord> record) {
    m_undo.done(std::move(record));
    NUndo->setEnabled(!m_undo.empty());
}

void TForm1::NUndoClick() {
    if (m_undo.empty()) return;
    // An error leaves the catalog as it was, and the command to take back
    // offered again; done or refused, it is not offered again.
    const std::shared_ptr<const operations::UndoRecord> record = m_undo.take();
    // Declared outside the try block because the refusal is read after it; record stays a shared
    // pointer of our own, so it can be put back if undo throws.
    operations::Outcome outcome;
    try {
        outcome = operations::undo(*record);
    } catch (...) {
        m_undo.done(record); // offered again
        NUndo->setEnabled(true);
        throw;
    }
    NUndo->setEnabled(!m_undo.empty());
    // A refusal is told, yet the tree is still rebuilt below, as after a successful undo.
    if (!outcome.done()) widgets::warning(outcome.refusal);
    updatetree();
}
