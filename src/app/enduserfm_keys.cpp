// SPDX-License-Identifier: GPL-3.0-or-later
// The main window from the keyboard: commands on the selected node, and find
// by description.
#include "app/enduserfm.h"

#include "widgets/dispatch.h"
#include "widgets/treeview.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

using widgets::guarded;

namespace {

// Watches the tree and the find field for the keys they turn into commands.
class KeyWatch : public QObject {
  public:
    explicit KeyWatch(TForm1* form) : QObject(form), m_form(form) {
        setObjectName(QStringLiteral("KeyWatch")); // ~TForm1 finds it by this name
    }

    // Opens the context menu at the selected node, as a right-click would.
    void popupmenu() {
        widgets::TTreeView* tree = m_form->TreeView1;
        const QPoint at = tree->visualRect(tree->modelindex(tree->selected())).bottomLeft();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, tree->viewport()->mapToGlobal(at));
        QScopedValueRollback<bool> own(m_ownmenu, true);
        QCoreApplication::sendEvent(tree, &event);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_form->TreeView1) return tree(event);
        if (watched == m_form->FindEdit1 && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                widgets::dispatch([this] { m_form->findclose(); });
                return true;
            }
        }
        return false;
    }

  private:
    bool tree(QEvent* event) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            bool handled = false;
            widgets::dispatch([&] {
                handled = true; // an error still ends the key
                handled = m_form->TreeView1KeyDown(key->key(), key->modifiers());
            });
            return handled;
        }
        case QEvent::ContextMenu:
            // Some platforms turn the menu key into a context menu event of
            // their own; the key itself opens the menu, once, and only with a
            // node selected.
            return static_cast<QContextMenuEvent*>(event)->reason() ==
                       QContextMenuEvent::Keyboard &&
                   !m_ownmenu;
        case QEvent::Hide:
            // updatetree hides the tree, which sends the focus elsewhere.
            m_refocus = m_form->focusWidget() == m_form->TreeView1;
            return false;
        case QEvent::Show:
            if (std::exchange(m_refocus, false)) m_form->TreeView1->setFocus();
            return false;
        default:
            return false;
        }
    }

    TForm1* m_form;
    bool m_ownmenu = false;
    bool m_refocus = false;
};

KeyWatch* keywatch(TForm1* form) {
    for (QObject* child : form->children())
        if (auto* watch = dynamic_cast<KeyWatch*>(child)) return watch;
    return nullptr;
}

} // namespace

void TForm1::buildkeys() {
    // The tree has the keyboard; tool bar buttons never take it.
    ToolBar1->setFocusPolicy(Qt::NoFocus);
    for (QToolButton* b : ToolBar1->findChildren<QToolButton*>())
        b->setFocusPolicy(Qt::NoFocus);
    TreeView1->setFocus();

    // The menu shows the keys; the keys themselves act through the tree.
    auto showkey = [](QAction* item, QKeySequence key) {
        item->setShortcut(key);
        item->setShortcutContext(Qt::WidgetShortcut);
        item->setShortcutVisibleInContextMenu(true);
    };
    showkey(N4, Qt::Key_Delete);
    showkey(N7, Qt::Key_F2);
    showkey(N8, Qt::Key_Insert);
    showkey(N6, Qt::Key_Insert);
    showkey(N3, Qt::Key_Delete);
    showkey(NUndo, QKeySequence::Undo);
    showkey(NFullText, Qt::CTRL | Qt::SHIFT | Qt::Key_F);

    FindEdit1 = new QLineEdit(this);
    FindEdit1->setObjectName(QStringLiteral("FindEdit1"));
    FindEdit1->setAccessibleName(QStringLiteral("Пошук за назвою"));
    FindEdit1->setPlaceholderText(QStringLiteral("Пошук за назвою (Enter, F3 - далі)"));
    FindEdit1->hide(); // its clear button comes with its first opening
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->insertWidget(box->indexOf(TreeView1) + 1, FindEdit1);
    connect(FindEdit1, &QLineEdit::textEdited, this,
            guarded([this] { findstep(platform::FindFrom::Here); }));
    connect(FindEdit1, &QLineEdit::returnPressed, this,
            guarded([this] { findstep(platform::FindFrom::Next); }));

    auto shortcut = [this](QKeySequence key, auto handler) {
        auto* s = new QShortcut(key, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, guarded(handler));
    };
    shortcut(QKeySequence::Find, [this] { findopen(); });
    shortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_F, [this] { fulltextopen(); });
    shortcut(Qt::Key_F3, [this] { findstep(platform::FindFrom::Next); });
    shortcut(Qt::SHIFT | Qt::Key_F3, [this] { findstep(platform::FindFrom::Previous); });

    auto* watch = new KeyWatch(this);
    TreeView1->installEventFilter(watch);
    FindEdit1->installEventFilter(watch);
}

bool TForm1::TreeView1KeyDown(int key, Qt::KeyboardModifiers shift) {
    const Qt::KeyboardModifiers mods = shift & ~Qt::KeypadModifier;
    const int i = TreeView1->selected();
    const int level = i < 0 ? -1 : TreeView1->level(i);
    if ((key == Qt::Key_Menu && mods == Qt::NoModifier) ||
        (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        if (i >= 0) keywatch(this)->popupmenu();
        return true;
    }
    if (key == Qt::Key_Delete && mods == Qt::ShiftModifier) {
        // Past the trash; an empty folder has nothing to keep anyway.
        if (level == 2) deletepermanently();
        if (level == 1) N3Click();
        return true;
    }
    if (key == Qt::Key_Z && mods == Qt::ControlModifier) {
        NUndoClick(); // with or without a node selected
        return true;
    }
    if (mods != Qt::NoModifier) return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A document opens as on a double-click, whose first click comes first.
        if (level >= 0) widgets::dispatch([this] { TreeView1Click(); });
        if (level == 2) TreeView1DblClick();
        return true;
    case Qt::Key_Space:
        if (level >= 0) TreeView1Click();
        return true;
    case Qt::Key_Delete:
        if (level == 2) N4Click();
        if (level == 1) N3Click();
        return true;
    case Qt::Key_F2:
        if (level == 2) N7Click();
        return true;
    case Qt::Key_Insert:
        if (level == 1) N8Click();
        if (level == 0) N6Click();
        return true;
    default:
        return false;
    }
}

void TForm1::findopen() {
    // Its picture is the style's, loaded when asked for: not for the first frame.
    FindEdit1->setClearButtonEnabled(true);
    FindEdit1->show();
    FindEdit1->selectAll();
    FindEdit1->setFocus();
}

void TForm1::findclose() {
    FindEdit1->hide();
    FindEdit1->setPalette(QPalette());
    TreeView1->setFocus();
}

void TForm1::findstep(platform::FindFrom from) {
    if (!FindEdit1->isVisible()) {
        findopen();
        if (FindEdit1->text().isEmpty()) return;
    }
    const QString text = FindEdit1->text();
    const int found =
        text.isEmpty() ? -1
                       : platform::findtext(TreeView1->data(), text, TreeView1->selected(), from);
    // No match: the field says so and the selection stays.
    QPalette look;
    if (!text.isEmpty() && found < 0) {
        look.setColor(QPalette::Base, QColor(0xff, 0xb4, 0xb4));
        look.setColor(QPalette::Text, Qt::black);
    }
    FindEdit1->setPalette(look);
    // As a keyboard move: Change runs, Click does not, so nothing registers.
    if (found >= 0) TreeView1->select(found);
}
