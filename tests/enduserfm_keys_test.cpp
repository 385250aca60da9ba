// SPDX-License-Identifier: GPL-3.0-or-later
// The main window from the keyboard: focus, keys over the node levels, the
// context menu keys, and find by description; all through key events.
#include "accessories/about.h"
#include "accessories/servis.h"
#include "app/enduserfm.h"
#include "dialogs/copydial.h"
#include "dialogs/createnewdoc.h"
#include "dialogs/deldial.h"
#include "dialogs/infodoc.h"
#include "dialogs/movdial.h"
#include "dialogs/newnamedoc.h"
#include "dialogs/newnamefold.h"
#include "platform/datetime.h"
#include "storage/filestamp.h"
#include "support/appfixture.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/opener.h"
#include "widgets/statusbar.h"
#include "widgets/treeview.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using widgets::BoxKind;

// Drives the main window over a standard catalog with simulated keys, and in places with direct
// calls of the click handlers, then checks selection, focus, status panels and the windows that
// open. Keys starts the window and gives short access to the tree, the find field and the panels;
// Find builds on it and adds typing of non-ASCII letters. A command that opens a modal window or a
// menu blocks until that closes, so whatever is to act on it must be set up before the command
// runs. Reloading the tree clears the selection, which some tests use as a reset.
class Keys : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        start();
        QApplication::setActiveWindow(Form1);
    }
    widgets::TTreeView* tree() { return Form1->TreeView1; }
    QLineEdit* field() { return Form1->FindEdit1; }
    QStringList panels() const {
        return {Form1->StatusBar1->text(0), Form1->StatusBar1->text(1), Form1->StatusBar1->text(2)};
    }
    // Sends the key to the tree whether or not it has the focus; tests about focus send theirs to
    // Form1->focusWidget() instead.
    void key(int k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(tree(), Qt::Key(k), mods); }
    // Whether `act` opened the context menu; its item flags when it did.
    bool opensmenu(const std::function<void()>& act, QString* flags = nullptr) {
        bool opened = false;
        // Queued before act() because an open menu runs its own event loop inside act(), and only
        // a timer can look at it from there. The lambda refers to locals of this call, so it must
        // have fired before the method returns.
        QTimer::singleShot(0, Form1, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            opened = popup == Form1->PopupMenu1;
            // One digit per item in menu order, '1' for enabled, separators left out.
            if (opened && flags)
                for (QAction* a : Form1->PopupMenu1->actions())
                    if (!a->isSeparator()) *flags += a->isEnabled() ? '1' : '0';
            // Closes a popup of any kind, not just the expected menu, or act() would never return.
            if (popup) popup->close();
        });
        act();
        QCoreApplication::processEvents(); // the timer fires here when no menu ran
        return opened;
    }
};

TEST_F(Keys, TheTreeHasTheFocusAndToolButtonsNeverTakeIt) {
    EXPECT_EQ(Form1->focusWidget(), tree());
    for (QToolButton* b : Form1->ToolBar1->findChildren<QToolButton*>())
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
    // The first key after start-up moves in the tree.
    QTest::keyClick(Form1->focusWidget(), Qt::Key_Down);
    EXPECT_EQ(tree()->selected(), s::cabinet1);
    EXPECT_EQ(panels(), QStringList({"Бухгалтерія", "ПАПКА", ""}));
    // With the find field hidden and the tool buttons refusing focus, Tab has nowhere else to go.
    QTest::keyClick(Form1->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Form1->focusWidget(), tree());
}

TEST_F(Keys, KeysActOnTheSelectedNodeAsTheirCommands) {
    // Each helper closes its window as soon as it is modal, so the key press returns, and counts
    // how often that happened.
    CloseWhenModal copy(Form3), move(Form4), del(Form5), foldername(Form6), rename(Form8),
        create(Form11);
    // Six running totals joined into one string, so the position names the window. This holds only
    // while each total stays a single digit.
    auto windows = [&] {
        return QStringList{QString::number(copy.times()),   QString::number(move.times()),
                           QString::number(del.times()),    QString::number(foldername.times()),
                           QString::number(rename.times()), QString::number(create.times())}
            .join("");
    };
    struct Case {
        const char* what;
        int node;
        int key;
        const char* windows; // times shown: copy, move, delete, folder name, rename, create
        QString panel2;      // after the key: as the selection fills it when nothing ran,
                             // "Дата створення" after a command's reload
    };
    const QString rest = QStringLiteral("Дата створення");
    const QString dateB = platform::datetimetext(platform::filestamp(dir.path("cab1/F1/b.txt")));
    const Case cases[] = {
        {"Delete on a document: the delete window", s::docA, Qt::Key_Delete, "001000", rest},
        {"Delete on a cabinet: nothing", s::cabinet1, Qt::Key_Delete, "000000", ""},
        {"F2 on a document: the rename window", s::docC, Qt::Key_F2, "000010", rest},
        {"F2 on a folder: nothing", s::folderF1, Qt::Key_F2, "000000", "2"},
        {"Insert on a folder: the new-document window", s::folderF1, Qt::Key_Insert, "000001",
         rest},
        {"Insert on a cabinet: the new-folder window", s::cabinet2, Qt::Key_Insert, "000100", rest},
        {"Insert on a document: nothing", s::docB, Qt::Key_Insert, "000000", dateB},
        {"Enter on a folder: its click", s::folderF1, Qt::Key_Return, "000000", "2"},
        {"keypad Enter on a folder", s::folderF2, Qt::Key_Enter, "000000", "0"},
        {"Space on a folder: its click", s::folderG1, Qt::Key_Space, "000000", "1"},
        {"Enter on a cabinet: its click", s::cabinet1, Qt::Key_Return, "000000", ""},
        {"nothing selected: Delete", -1, Qt::Key_Delete, "000000", rest},
        {"nothing selected: F2", -1, Qt::Key_F2, "000000", rest},
        {"nothing selected: Insert", -1, Qt::Key_Insert, "000000", rest},
        {"nothing selected: Enter", -1, Qt::Key_Return, "000000", rest},
        {"nothing selected: Space", -1, Qt::Key_Space, "000000", rest},
    };
    for (const Case& c : cases) {
        // A fresh load drops the selection and puts the third panel back to its resting text, so
        // no case sees what the one before it left; the cases with node -1 rely on this.
        Form1->updatetree();
        const QString before = windows();
        if (c.node >= 0) tree()->select(c.node);
        key(c.key);
        QString shown;
        // The totals keep growing over the cases, so the difference is taken digit by digit:
        // 001000 before and 001010 after gives 000010, the rename window alone.
        for (int i = 0; i < 6; ++i)
            shown += QString::number(windows()[i].digitValue() - before[i].digitValue());
        EXPECT_EQ(shown, QString(c.windows)) << c.what;
        EXPECT_EQ(Form1->StatusBar1->text(2), c.panel2) << c.what;
        // The tree keeps the keyboard after a command's reload.
        EXPECT_EQ(Form1->focusWidget(), tree()) << c.what;
    }
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(Keys, DeleteOnAFolderDeletesItOnlyWhenEmpty) {
    tree()->select(s::folderF1);
    // The expected box is registered before the key, since the warning comes up while the key is
    // still being handled. F1 holds documents, so the delete is refused and a.txt stays.
    boxes->expect(BoxKind::Warning, QStringLiteral("ПАПКА НЕ ПУСТА"));
    key(Qt::Key_Delete);
    EXPECT_EQ(boxes->pending(), 0);
    EXPECT_TRUE(dir.exists("cab1/F1/a.txt"));

    // With the find field open, the reload's hidden tree would hand it the focus.
    key(Qt::Key_F, Qt::ControlModifier);
    // Ctrl+F moved the focus to the field. It goes back to the tree first, so that the check after
    // the delete tests the reload and not the shortcut.
    tree()->setFocus();
    tree()->select(s::folderF2);
    key(Qt::Key_Delete);
    EXPECT_EQ(Form1->focusWidget(), tree());
    EXPECT_FALSE(dir.exists("cab1/F2"));
    EXPECT_FALSE(treelines().contains(QStringLiteral("1|Накази")));
    EXPECT_EQ(tree()->selected(), -1);
}

TEST_F(Keys, EnterOnADocumentOpensItAsADoubleClick) {
    if (!RecordingOpener::available())
        GTEST_SKIP() << "xdg-open is not installed (Debian package xdg-utils)";
    // Must exist before the key is sent, so that it can record the opening.
    RecordingOpener opener;
    dir.write("cab1/F1/b.txt", "a document\n");
    tree()->select(s::docB);
    key(Qt::Key_Return);
    // Its first click showed the date, as the double-click's does.
    EXPECT_EQ(Form1->StatusBar1->text(2),
              platform::datetimetext(platform::filestamp(pathlist[s::docB])));
    const QStringList got = opener.waitforrecord();
    ASSERT_EQ(got.size(), 2) << got.join(" | ").toStdString();
    EXPECT_EQ(got[0], dir.path("cab1/F1/b.txt"));
}

TEST_F(Keys, MenuKeyAndShiftF10OpenTheContextMenuForTheSelectedNode) {
    tree()->select(s::folderF1);
    for (auto [k, mods] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                           std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        QString flags;
        EXPECT_TRUE(opensmenu([&] { key(k, mods); }, &flags)) << k;
        // For a folder the fifth, seventh and eleventh items are enabled and the other eight are
        // not.
        EXPECT_EQ(flags, "00001010001") << k;
        EXPECT_EQ(tree()->selected(), s::folderF1);
    }
    // A platform's own context menu event for the key opens no second menu.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                            tree()->mapToGlobal(QPoint(1, 1)));
    EXPECT_FALSE(opensmenu([&] { QApplication::sendEvent(tree(), &event); }));

    // The reload leaves nothing selected, and without a node neither key may open the menu.
    Form1->updatetree();
    EXPECT_FALSE(opensmenu([&] { key(Qt::Key_Menu); }));
    EXPECT_FALSE(opensmenu([&] { key(Qt::Key_F10, Qt::ShiftModifier); }));
}

TEST_F(Keys, MenuItemsShowTheirKeys) {
    struct Item {
        QAction* action;
        QKeySequence key;
    };
    // Delete and Insert each stand on two items. The level of the selected node decides which one
    // acts: Insert on a folder makes a document, on a cabinet a folder.
    const Item items[] = {
        {Form1->N1, {}},
        {Form1->N2, {}},
        {Form1->N4, Qt::Key_Delete},
        {Form1->N7, Qt::Key_F2},
        {Form1->N8, Qt::Key_Insert},
        {Form1->N6, Qt::Key_Insert},
        {Form1->N3, Qt::Key_Delete},
    };
    for (const Item& i : items) {
        EXPECT_EQ(i.action->shortcut(), i.key) << i.action->objectName().toStdString();
        EXPECT_TRUE(i.action->isShortcutVisibleInContextMenu());
    }
}

TEST_F(Keys, EscapeLeavesTheRenameAndNewFolderWindowsWithoutAnyChange) {
    struct Case {
        const char* what;
        widgets::Form* window;
        QLineEdit* field;
        int node;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"rename", Form8, Form8->Edit1, s::docA, [] { Form1->N7Click(); }},
        {"new folder", Form6, Form6->Edit1, s::cabinet1, [] { Form1->N6Click(); }},
    };
    // A known value in the shared variable, so that an Escape which still stored the typed name
    // would show.
    newfoldname = QStringLiteral("раніше");
    const FileTree before = filetree(dir.path());
    for (const Case& c : cases) {
        // Set up before c.open(), which blocks while the window is modal; the typing and the
        // Escape happen inside that call.
        WhenModal escape(c.window, [&] {
            QApplication::setActiveWindow(c.window);
            c.field->clear();
            c.field->insert(QStringLiteral("Інша назва")); // typed, then thought better of
            QTest::keyClick(c.field, Qt::Key_Escape);
            // If Escape did not work, the window is closed here after noting the failure, since
            // otherwise c.open() would hang the whole run.
            if (c.window->isVisible()) {
                ADD_FAILURE() << c.what << ": Escape left the window open";
                c.window->close();
            }
        });
        tree()->select(c.node);
        c.open();
        EXPECT_EQ(escape.times(), 1) << c.what;
        const FileTree after = filetree(dir.path());
        // Compared with the snapshot taken before the first case, so a change made by either
        // window is caught, whichever file it touched.
        EXPECT_EQ(after, before) << c.what << "\n" << qPrintable(treediff(before, after));
    }
    EXPECT_EQ(newfoldname, QStringLiteral("раніше"));
    EXPECT_EQ(boxes->shown().size(), 0u);

    // The close box keeps its meaning: the typed text is the new folder's.
    WhenModal closebox(Form6, [] { Form6->close(); });
    tree()->select(s::cabinet1);
    Form1->N6Click();
    EXPECT_EQ(newfoldname, QStringLiteral("Інша назва"));
    // The new folder is the last one in cabinet1, with three rows after it: cabinet2, folder G1
    // and docC. That makes it the fourth from the end.
    EXPECT_EQ(tree()->text(tree()->count() - 4), QStringLiteral("Інша назва"));
}

TEST_F(Keys, EscapeClosesEveryWindowWhoseClosingIsACancel) {
    struct Case {
        const char* what;
        widgets::Form* window;
        int node;
        std::function<void()> open;
    };
    // Each case selects a node of a level its command works on: create needs a folder, the others
    // run with a document selected.
    const Case cases[] = {
        {"copy", Form3, s::docA, [] { Form1->N1Click(); }},
        {"move", Form4, s::docA, [] { Form1->N2Click(); }},
        {"delete", Form5, s::docA, [] { Form1->N4Click(); }},
        {"create", Form11, s::folderF1, [] { Form1->N8Click(); }},
        {"properties", Form7, s::docA, [] { Form1->ToolButton2Click(); }},
        {"service", Form9, s::docA, [] { Form1->ToolButton5Click(); }},
        {"About", AboutBox, s::docA, [] { Form1->ToolButton3Click(); }},
    };
    for (const Case& c : cases) {
        bool stayed = false;
        WhenModal escape(c.window, [&] {
            QApplication::setActiveWindow(c.window); // offscreen activates nothing itself
            QWidget* focus = QApplication::focusWidget();
            // The key goes to the focused widget when that belongs to this window, as a real key
            // press would, and otherwise to the window itself.
            QTest::keyClick(focus && focus->window() == c.window ? focus : c.window,
                            Qt::Key_Escape);
            // Noted before the window is closed by force; after c.open() returns it would be
            // hidden in either case.
            stayed = c.window->isVisible();
            if (stayed) c.window->close();
        });
        tree()->select(c.node);
        c.open();
        EXPECT_EQ(escape.times(), 1) << c.what;
        EXPECT_FALSE(stayed) << c.what;
    }
}

class Find : public Keys {
  public:
    // Letters as the keyboard sends them (QTest::keyClicks knows only ASCII).
    void type(const QString& text) {
        // One event per letter, so the search runs on every prefix as it would for a user. The key
        // code is that of the capital, the text keeps the case: 'т' is sent as key 'Т' with text
        // "т".
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, field(), Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
    }
};

TEST_F(Find, CtrlFOpensTheFieldAndTypingSelectsAsTheKeyboardDoes) {
    // A third file in F1 beside a.txt and b.txt. The count in the panel takes it in and becomes 3,
    // while DOC.INI must not gain an entry for it.
    dir.write("cab1/F1/arrived.txt", "not registered by a find");
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    EXPECT_FALSE(field()->isVisible());
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(field()->isVisible());
    EXPECT_EQ(Form1->focusWidget(), field());

    type(QStringLiteral("ЗВІ"));
    EXPECT_EQ(tree()->selected(), s::folderF1);
    EXPECT_TRUE(tree()->isexpanded(s::cabinet1));
    // Change ran, Click did not: counted as a click would, but no registration.
    EXPECT_EQ(panels(), QStringList({"Бухгалтерія", "Звіти", "3"}));
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
    EXPECT_TRUE(boxes->shown().empty());

    // Typing on keeps a match that still fits.
    type(QStringLiteral("т"));
    EXPECT_EQ(tree()->selected(), s::folderF1);
}

TEST_F(Find, NextAndPreviousWrapRoundInTreeOrder) {
    key(Qt::Key_F, Qt::ControlModifier);
    type(QStringLiteral("звіт"));
    ASSERT_EQ(tree()->selected(), s::folderF1);
    struct Step {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        int selected;
    };
    // Only two nodes match, the folder F1 and docA inside it. Going forward from docA therefore
    // wraps to F1, and going back from F1 wraps to docA.
    const Step steps[] = {
        {"Enter: the next match, inside the collapsed folder", Qt::Key_Return, {}, s::docA},
        {"F3 wraps round to the first match", Qt::Key_F3, {}, s::folderF1},
        {"Shift+F3 goes back round the start", Qt::Key_F3, Qt::ShiftModifier, s::docA},
        {"Shift+F3 again", Qt::Key_F3, Qt::ShiftModifier, s::folderF1},
    };
    for (const Step& step : steps) {
        QTest::keyClick(field(), Qt::Key(step.key), step.mods);
        EXPECT_EQ(tree()->selected(), step.selected) << step.what;
    }
    // Selecting docA opened its folder, and moving back to the folder does not collapse it again.
    EXPECT_TRUE(tree()->isexpanded(s::folderF1));
}

TEST_F(Find, CaseIsIgnoredAndCollapsedNodesAreOpened) {
    key(Qt::Key_F, Qt::ControlModifier);
    type(QStringLiteral("ВІДПУСТКУ"));
    EXPECT_EQ(tree()->selected(), s::docC);
    // Both levels above docC have to open, the cabinet as well as the folder, or the match would
    // be selected out of sight.
    EXPECT_TRUE(tree()->isexpanded(s::cabinet2));
    EXPECT_TRUE(tree()->isexpanded(s::folderG1));
}

TEST_F(Find, NoMatchShowsAWarningAndChangesNothing) {
    key(Qt::Key_F, Qt::ControlModifier);
    type(QStringLiteral("баланс"));
    ASSERT_EQ(tree()->selected(), s::docB);
    // The colour is read while the text still matches, to have the normal one to compare with.
    const QColor normal = field()->palette().color(QPalette::Base);
    type(QStringLiteral("ххх"));
    EXPECT_EQ(tree()->selected(), s::docB);
    EXPECT_NE(field()->palette().color(QPalette::Base), normal);
    // Asking for the next match when there is none must leave the last good selection alone.
    QTest::keyClick(field(), Qt::Key_F3);
    EXPECT_EQ(tree()->selected(), s::docB);
    // Back to a text that matches: the warning goes.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(field(), Qt::Key_Backspace);
    // Three backspaces take off exactly the three letters that broke the match, which leaves
    // "баланс" again.
    EXPECT_EQ(field()->palette().color(QPalette::Base), normal);
}

TEST_F(Find, EscapeClosesTheFieldAndGivesTheTreeTheKeyboard) {
    key(Qt::Key_F, Qt::ControlModifier);
    type(QStringLiteral("заяв"));
    EXPECT_EQ(tree()->selected(), s::folderG1);
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_FALSE(field()->isVisible());
    EXPECT_EQ(Form1->focusWidget(), tree());
    EXPECT_EQ(tree()->selected(), s::folderG1);
    // The tree goes on from the found node.
    key(Qt::Key_Up);
    // The folder is the first row under its cabinet, so one step up lands on cabinet2. This shows
    // that the tree's current row is the found node, not the one from before the search.
    EXPECT_EQ(tree()->selected(), s::cabinet2);
}

} // namespace
