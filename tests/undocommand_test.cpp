// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+Z and the menu's last item: the run's commands taken back, newest
// first, each as one command with the tree rebuilt after it.
#include "app/enduserfm.h"
#include "dialogs/deldial.h"
#include "dialogs/newnamedoc.h"
#include "dialogs/newnamefold.h"
#include "operations/undo.h"
#include "platform/datetime.h"
#include "support/appfixture.h"
#include "support/files.h"
#include "support/modal.h"
#include "widgets/dispatch.h"
#include "widgets/treeview.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using widgets::BoxKind;

const QDateTime moment1(QDate(2022, 12, 19), QTime(10, 15, 30)); // QNM34Q

class UndoCommand : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        start();
        platform::setnow(moment1);
    }
    void newfolder(const QString& text) {
        WhenModal typing(Form6, [=] {
            Form6->Edit1->clear();
            Form6->Edit1->insert(text);
            QTest::keyClick(Form6->Edit1, Qt::Key_Return);
        });
        Form1->TreeView1->select(s::cabinet1);
        widgets::dispatch([] { Form1->N6Click(); });
    }
    void rename(int index, const QString& text) {
        WhenModal typing(Form8, [=] {
            Form8->Edit1->clear();
            Form8->Edit1->insert(text);
            QTest::keyClick(Form8->Edit1, Qt::Key_Return);
        });
        Form1->TreeView1->select(index);
        widgets::dispatch([] { Form1->N7Click(); });
    }
    // Delete on the document, its question answered Yes: into the trash
    // (with Shift: permanently).
    void deletedocument(int index, const QString& description,
                        Qt::KeyboardModifiers mods = Qt::NoModifier) {
        boxes->expect(BoxKind::Warning, description + QStringLiteral("\r Документ буде знищено"),
                      widgets::BoxResult::Yes);
        WhenModal pressing(Form5, [] { QTest::mouseClick(Form5->Button1, Qt::LeftButton); });
        Form1->TreeView1->select(index);
        QTest::keyClick(Form1->TreeView1, Qt::Key_Delete, mods);
    }
    void deletefolder(int index) {
        Form1->TreeView1->select(index);
        widgets::dispatch([] { Form1->N3Click(); });
    }
    static void ctrlz() { QTest::keyClick(Form1->TreeView1, Qt::Key_Z, Qt::ControlModifier); }
    // Whether the menu offers to take something back, as it opens.
    static bool offered() {
        Form1->TreeView1->select(s::cabinet1);
        Form1->PopupMenu1Popup();
        return Form1->NUndo->isEnabled();
    }
};

TEST_F(UndoCommand, NothingToTakeBackAtFirst) {
    const FileTree before = filetree(dir.path());
    EXPECT_FALSE(offered());
    ctrlz();
    EXPECT_EQ(filetree(dir.path()), before);
    EXPECT_EQ(boxes->pending(), 0);
}

TEST_F(UndoCommand, TakesTheCommandsBackNewestFirst) {
    const FileTree before = filetree(dir.path());
    const QStringList tree = treelines();
    deletefolder(s::folderF2);
    newfolder(QStringLiteral("Протоколи"));
    rename(s::docA, QStringLiteral("Звіт за рік"));
    EXPECT_FALSE(dir.exists("cab1/F2"));
    EXPECT_TRUE(offered());

    ctrlz(); // the rename
    EXPECT_TRUE(dir.exists("cab1/F1/a.txt"));
    EXPECT_TRUE(dir.exists("cab1/QNM34Q"));
    ctrlz(); // the new folder
    EXPECT_FALSE(dir.exists("cab1/QNM34Q"));
    EXPECT_TRUE(offered());
    ctrlz(); // the deleted folder
    const FileTree after = filetree(dir.path());
    EXPECT_EQ(after, before) << treediff(before, after).toStdString();
    EXPECT_EQ(treelines(), tree) << "rebuilt, collapsed";
    EXPECT_FALSE(offered());
    EXPECT_EQ(boxes->pending(), 0);
}

// The tests' own trash (their XDG_DATA_HOME) takes the document; Ctrl+Z
// brings it back into the tree with its description.
TEST_F(UndoCommand, BringsADeletedDocumentBack) {
    const FileTree before = filetree(dir.path());
    const QStringList tree = treelines();
    deletedocument(s::docA, QStringLiteral("Річний звіт"));
    EXPECT_FALSE(dir.exists("cab1/F1/a.txt"));
    EXPECT_FALSE(treelines().contains(QStringLiteral("2|Річний звіт")));
    EXPECT_TRUE(offered());

    ctrlz();
    EXPECT_EQ(treelines(), tree);
    EXPECT_TRUE(treelines().contains(QStringLiteral("2|Річний звіт")));
    const FileTree after = filetree(dir.path());
    EXPECT_EQ(after, before) << treediff(before, after).toStdString();
    EXPECT_FALSE(offered());
    EXPECT_EQ(boxes->pending(), 0);

    // Shift+Delete cannot be taken back: nothing is offered.
    deletedocument(s::docA, QStringLiteral("Річний звіт"), Qt::ShiftModifier);
    EXPECT_FALSE(dir.exists("cab1/F1/a.txt"));
    EXPECT_FALSE(offered());
    EXPECT_EQ(boxes->pending(), 0);
}

// The new folder got a document meanwhile (another workstation): told why,
// nothing changed, and the command is not offered again.
TEST_F(UndoCommand, RefusedWhenUnsafeAndNotOfferedAgain) {
    newfolder(QStringLiteral("Протоколи"));
    catalog.descriptions("cab1/QNM34Q/DOC.INI", {{"n.txt", QStringLiteral("Новий")}});
    catalog.file("cab1/QNM34Q/n.txt");
    FileTree before = filetree(dir.path());
    boxes->expect(BoxKind::Warning, QStringLiteral("Протоколи\r") + operations::undofoldernotempty);
    ctrlz();
    EXPECT_EQ(boxes->pending(), 0);
    FileTree after = filetree(dir.path());
    before.remove("treelook.dat"); // rewritten by the rebuild, now with the new document
    after.remove("treelook.dat");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(treelines().contains("1|Протоколи"));
    EXPECT_FALSE(offered());
}

// A permanent delete cannot be taken back, and what came before it may rest
// on what it destroyed: Ctrl+Z then takes nothing back, and the menu agrees.
TEST_F(UndoCommand, APermanentDeleteEndsWhatCanBeTakenBack) {
    newfolder(QStringLiteral("Протоколи"));
    EXPECT_TRUE(offered());
    deletedocument(s::docA, QStringLiteral("Річний звіт"), Qt::ShiftModifier);
    EXPECT_FALSE(dir.exists("cab1/F1/a.txt"));
    EXPECT_FALSE(offered());
    const FileTree before = filetree(dir.path());
    ctrlz();
    EXPECT_EQ(filetree(dir.path()), before) << "the new folder stays";
    EXPECT_TRUE(dir.exists("cab1/QNM34Q"));
    EXPECT_EQ(boxes->pending(), 0);
}

// Right after a command the tree is rebuilt with nothing selected: the menu
// offers the undo exactly when Ctrl+Z would take something back.
TEST_F(UndoCommand, TheMenuOffersTheUndoWithNothingSelected) {
    EXPECT_FALSE(Form1->NUndo->isEnabled());
    newfolder(QStringLiteral("Протоколи"));
    ASSERT_EQ(Form1->TreeView1->selected(), -1);
    Form1->PopupMenu1Popup();
    EXPECT_TRUE(Form1->NUndo->isEnabled());
    ctrlz();
    Form1->PopupMenu1Popup();
    EXPECT_FALSE(Form1->NUndo->isEnabled());
}

} // namespace
