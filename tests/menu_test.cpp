// SPDX-License-Identifier: GPL-3.0-or-later
// The context menu: which commands each level offers, and the command flow.
#include "app/enduserfm.h"
#include "dialogs/copydial.h"
#include "dialogs/createnewdoc.h"
#include "dialogs/deldial.h"
#include "dialogs/movdial.h"
#include "dialogs/newnamedoc.h"
#include "support/appfixture.h"
#include "support/modal.h"
#include "widgets/statusbar.h"
#include "widgets/treeview.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;

// Checks the tree's context menu on a sample catalogue: its items, which of them are enabled for
// the selected node, and what a chosen command does. Tests select a node in TreeView1, then call
// the click methods, trigger an item or send a right click. A CloseWhenModal has to exist before
// the command runs, since it closes the window the command waits for and counts how often it was
// shown.
class Menu : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        start();
    }
    // "1" for an enabled item, "0" for a disabled one, in menu order.
    QString flags() const {
        QString f;
        // Separators are left out, so the characters line up with the item names: "00000100001"
        // means that only the sixth item, N6, and the last, NFullText, are enabled.
        for (QAction* a : Form1->PopupMenu1->actions())
            if (!a->isSeparator()) f += a->isEnabled() ? '1' : '0';
        return f;
    }
    // Changes a description on disk: the tree shows it only after a reload.
    void changeondisk() {
        catalog.descriptions("cab2/FOLDER.INI", {{"G1", QStringLiteral("Змінено")}});
    }
    bool reloaded() const {
        return Form1->TreeView1->text(s::folderG1) == QStringLiteral("Змінено");
    }
};

TEST_F(Menu, ItemsInOrderWithTheirCaptions) {
    QStringList captions, names;
    for (QAction* a : Form1->PopupMenu1->actions()) {
        if (a->isSeparator()) continue;
        captions << a->text();
        names << a->objectName();
    }
    // The Part's items in their places; the desktop's two items, then taking
    // back a command, and the search in the documents' text, always there, at the end.
    EXPECT_EQ(captions,
              QStringList({"КОПІЯ", "ПЕРЕМІЩЕННЯ", "ЗНИЩИТИ", "ЗМІНА НАЗВИ", "НОВИЙ ДОКУМЕНТ",
                           "НОВА ПАПКА", "ЗНИЩИТИ ПАПКУ", "Відкрити за допомогою…",
                           "Показати в теці", "СКАСУВАТИ", "ПОШУК У ТЕКСТІ"}));
    EXPECT_EQ(names, QStringList({"N1", "N2", "N4", "N7", "N8", "N6", "N3", "N9", "N10", "NUndo",
                                  "NFullText"}));
    EXPECT_EQ(Form1->NUndo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Read before the test opens the menu, so this is the state the items start with: N7, N9, N10
    // and NUndo are disabled.
    EXPECT_EQ(flags(), "11101110001");
}

TEST_F(Menu, EnablingTableByLevel) {
    struct Case {
        int node;
        const char* flags;
    };
    const Case cases[] = {
        {-1, "11101110001"},                               // nothing selected: kept as made
        {s::cabinet1, "00000100001"}, {-1, "00000100001"}, // kept from the last opening
        {s::folderF1, "00001010001"}, {s::docA, "11110001101"},
        {-1, "11110001101"},          {s::cabinet2, "00000100001"},
    };
    // The order of the rows matters: with nothing selected the popup handler leaves the flags
    // alone, so each later -1 row repeats the row above it.
    for (const auto& c : cases) {
        Form1->TreeView1->select(c.node);
        Form1->PopupMenu1Popup();
        EXPECT_EQ(flags(), c.flags) << c.node;
    }
}

TEST_F(Menu, RightClickOpensTheMenuForTheSelectedNodeAndSelectsNothing) {
    // Both levels must be open, or docB has no visible row and its rectangle gives no point to
    // click.
    Form1->TreeView1->setexpanded(s::cabinet1, true);
    Form1->TreeView1->setexpanded(s::folderF1, true);
    Form1->TreeView1->select(s::folderF1);
    bool opened = false;
    // Queued before the click: if the menu runs its own event loop, this fires inside it, notes
    // which popup is up and closes it so that the click can return.
    QTimer::singleShot(0, Form1, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        opened = popup == Form1->PopupMenu1;
        if (popup) popup->close();
    });
    const QPoint at = Form1->TreeView1->visualRect(Form1->TreeView1->modelindex(s::docB)).center();
    QTest::mouseClick(Form1->TreeView1->viewport(), Qt::RightButton, {}, at);
    // Some platforms send the context menu event separately.
    if (!opened) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                Form1->TreeView1->viewport()->mapToGlobal(at));
        QTimer::singleShot(0, Form1, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            opened = popup == Form1->PopupMenu1;
            if (popup) popup->close();
        });
        QApplication::sendEvent(Form1->TreeView1->viewport(), &event);
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(Form1->TreeView1->selected(), s::folderF1);
    // These are the flags of folderF1, though the click was on a document.
    EXPECT_EQ(flags(), "00001010001");
}

TEST_F(Menu, WindowCommandsShowTheirWindowThenRebuild) {
    struct Case {
        const char* name;
        void (TForm1::*command)();
        widgets::Form* window;
        int node;
    };
    const Case cases[] = {
        {"copy", &TForm1::N1Click, Form3, s::docA},
        {"move", &TForm1::N2Click, Form4, s::docA},
        {"delete", &TForm1::N4Click, Form5, s::docB},
        {"rename", &TForm1::N7Click, Form8, s::docC},
        {"create", &TForm1::N8Click, Form11, s::folderF1},
    };
    for (const auto& c : cases) {
        // The row before left the changed description in the tree and the old one on disk. Without
        // this reload, reloaded() would be true before the command ran.
        Form1->updatetree();
        CloseWhenModal closer(c.window);
        // Opened so that the collapsed cabinet afterwards is a sign of the rebuild.
        Form1->TreeView1->setexpanded(s::cabinet1, true);
        Form1->TreeView1->select(c.node);
        changeondisk();
        (Form1->*c.command)();
        EXPECT_EQ(closer.times(), 1) << c.name;
        EXPECT_TRUE(reloaded()) << c.name;
        EXPECT_EQ(Form1->TreeView1->selected(), -1) << c.name;
        EXPECT_FALSE(Form1->TreeView1->isexpanded(s::cabinet1)) << c.name;
        EXPECT_EQ(Form1->StatusBar1->text(0), QStringLiteral("ШАФА")) << c.name;
        catalog.descriptions("cab2/FOLDER.INI", {{"G1", QStringLiteral("Заяви")}});
    }
}

TEST_F(Menu, CommandsWithNothingSelectedDoNothing) {
    // A window that opened by mistake would be closed and counted here instead of blocking the
    // test.
    CloseWhenModal copy(Form3), move(Form4), del(Form5), rename(Form8), create(Form11);
    changeondisk();
    for (auto command :
         {&TForm1::N1Click, &TForm1::N2Click, &TForm1::N4Click, &TForm1::N7Click, &TForm1::N8Click,
          &TForm1::N6Click, &TForm1::N3Click, &TForm1::N9Click, &TForm1::N10Click})
        (Form1->*command)();
    // Lets anything a command put off until later happen before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(copy.times() + move.times() + del.times() + rename.times() + create.times(), 0);
    EXPECT_FALSE(reloaded());
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(Menu, TriggeringAnItemRunsItsCommand) {
    CloseWhenModal closer(Form5);
    Form1->TreeView1->select(s::docB);
    // trigger() does nothing on a disabled action; N4 works without a popup first because it
    // starts enabled.
    Form1->N4->trigger();
    EXPECT_EQ(closer.times(), 1);
    EXPECT_EQ(Form1->TreeView1->selected(), -1);
}

} // namespace
