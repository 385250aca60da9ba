// The main window's context menu and the folder commands.
#include "app/enduserfm.h"

#include "catalog/catalogpaths.h"
#include "catalog/codename.h"
#include "dialogs/copydial.h"
#include "dialogs/createnewdoc.h"
#include "dialogs/deldial.h"
#include "dialogs/movdial.h"
#include "dialogs/newnamedoc.h"
#include "dialogs/newnamefold.h"
#include "platform/cp1251.h"
#include "platform/datetime.h"
#include "platform/dispatch.h"
#include "platform/errors.h"
#include "platform/fileops.h"
#include "platform/inifile.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/treeview.h"

#include <QMenu>
#include <array>

using platform::guarded;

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
    TreeView1->setpopupmenu(PopupMenu1);
    connect(TreeView1, &platform::TTreeView::PopupAboutToOpen, this,
            guarded([this] { PopupMenu1Popup(); }));
}

void TForm1::PopupMenu1Popup() {
    const int i = TreeView1->selected();
    if (i < 0) return;
    const int level = TreeView1->level(i);
    const bool document = level == 2, folder = level == 1, cabinet = level == 0;
    N1->setEnabled(document);
    N2->setEnabled(document);
    N4->setEnabled(document);
    N7->setEnabled(document);
    N8->setEnabled(folder);
    N6->setEnabled(cabinet);
    N3->setEnabled(folder);
}

void TForm1::windowcommand(dialogs::NodeForm* window) {
    const int i = TreeView1->selected();
    if (i < 0) return;
    window->ShowModalFor(*TreeView1, i);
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
void TForm1::N7Click() {
    windowcommand(Form8);
}
void TForm1::N8Click() {
    windowcommand(Form11);
}

void TForm1::N6Click() {
    const int i = TreeView1->selected();
    if (i < 0) return;
    const QString cabinet = pathlist.at(i);
    platform::TIniFile ini(catalog::folderinipath(platform::dirpart(cabinet)));
    Form6->ShowModal();
    // The moment is the one at which the window was closed.
    const QString name = catalog::generatedname(platform::now());
    // Refuse before making anything, so no directory is left without a section.
    if (!platform::cp1251::encodable(newfoldname)) throw platform::unabletowrite(ini.path());
    // A cabinet Path without its final separator (or none at all) names no
    // directory to make the folder in: the name would land beside it and the
    // section in the FOLDER.INI of the directory above.
    if (cabinet.isEmpty() || !platform::isseparator(cabinet.back())) throw platform::IOError(3);
    const QString dir = platform::diskpath(cabinet + name);
    platform::fileops().makedir(dir);
    try {
        ini.WriteString(name, QStringLiteral("Description"), newfoldname);
    } catch (...) {
        // The directory was made just now and is empty: take it back.
        try {
            platform::fileops().removedir(dir);
        } catch (const platform::Error&) {
        }
        throw;
    }
    updatetree();
}

void TForm1::N3Click() {
    const int i = TreeView1->selected();
    if (i < 0) return;
    const QString folder = pathlist.at(i);
    const QString cabinet = pathlist.at(TreeView1->parentof(i));
    const QString section = folder.mid(cabinet.size()).chopped(1);
    const QString dir = platform::diskpath(folder);

    // Only a directory holding nothing but, at most, its DOC.INI is removed:
    // hidden files and subdirectories count as contents too.
    const std::vector<platform::DirEntry> entries = platform::fileops().listdir(dir);
    const bool onlycatalog =
        entries.size() == 1 && entries[0].isregular && catalog::isdocini(entries[0].name);
    if (!entries.empty() && !onlycatalog) {
        platform::warning(QStringLiteral("ПАПКА НЕ ПУСТА"));
        return;
    }

    platform::TIniFile folders(catalog::folderinipath(platform::dirpart(cabinet)));
    QString docini;
    std::optional<QByteArray> saved;
    if (onlycatalog) {
        docini = platform::dirpart(dir) + entries[0].name;
        saved = platform::fileops().readall(docini);
        if (!saved) throw platform::IOError(5);
        platform::fileops().removefile(docini);
    }
    // Puts back what was removed, so a refusal leaves the folder as it was.
    auto restore = [&](bool remakedir) {
        try {
            if (remakedir) platform::fileops().makedir(dir);
            if (saved) platform::writeatomic(docini, *saved);
        } catch (const platform::Error&) {
        }
    };
    try {
        platform::fileops().removedir(dir);
    } catch (...) {
        restore(false);
        throw;
    }
    try {
        folders.EraseSection(section);
    } catch (...) {
        restore(true);
        throw;
    }
    updatetree();
}
