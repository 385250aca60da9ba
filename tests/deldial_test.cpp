// SPDX-License-Identifier: GPL-3.0-or-later
// The delete window: its controls, its question and what each answer does.
#include "app/enduserfm.h"
#include "dialogs/deldial.h"
#include "platform/errors.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/modal.h"
#include "support/opener.h"
#include "widgets/animate.h"
#include "widgets/treeview.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cerrno>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using widgets::BoxKind;
using widgets::BoxResult;

// Drives the delete window through its button and, in the derived fixture, through the Delete key,
// then checks the folder and its DOC.INI. Showing the window blocks until it closes, so the click
// is arranged beforehand with WhenModal, and the answers to the message boxes are queued with
// boxes->expect. A document is both a file and a section in DOC.INI, and a deletion must take both
// or neither. The permanently flag of Form5 chooses between the trash and outright deletion.
class Delete : public AppFixture {
  public:
    // The catalog is written before start(), so that the tree holds its documents when the tests
    // ask for nodes.
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        start();
    }
    // Opens the window for `node`, presses Button1 as the user does, and
    // returns whether the window was still open afterwards.
    bool press(int node) {
        bool open = false;
        // Runs while ShowModalFor below is blocked. The boxes raised by the click are answered
        // before mouseClick returns, so isVisible then shows the outcome.
        WhenModal when(Form5, [&] {
            QTest::mouseClick(Form5->Button1, Qt::LeftButton);
            open = Form5->isVisible();
            // Without this, a window that stayed open would keep ShowModalFor from returning.
            if (open) Form5->Close();
        });
        Form5->ShowModalFor(*Form1->TreeView1, node);
        EXPECT_EQ(when.times(), 1);
        return open;
    }
    QString question(const QString& description) const {
        return description + QStringLiteral("\r Документ буде знищено");
    }
};

TEST_F(Delete, Layout) {
    EXPECT_EQ(Form5->windowTitle(), QStringLiteral("Знищення документа"));
    // The animation plays only while the window is shown, so the checks run inside the modal loop.
    WhenModal when(Form5, [] {
        EXPECT_EQ(Form5->frameGeometry().size(), QSize(544, 271));
        EXPECT_EQ(Form5->Animate1->geometry(), QRect(88, 16, 304, 60));
        EXPECT_EQ(Form5->Animate1->stopframe(), 24);
        EXPECT_TRUE(Form5->Animate1->playing());
        EXPECT_EQ(Form5->Label1->pos(), QPoint(8, 112));
        EXPECT_EQ(Form5->Label1->text(), QStringLiteral("Заява на відпустку"));
        EXPECT_EQ(Form5->Label1->font().pixelSize(), 19);
        // The label must be at least as wide as its text needs, or a long description would be cut
        // off.
        EXPECT_GE(Form5->Label1->width(), Form5->Label1->sizeHint().width());
        EXPECT_EQ(Form5->Button1->geometry(), QRect(32, 184, 433, 25));
        EXPECT_EQ(Form5->Button1->text(), QStringLiteral("ЗНИЩИТИ ДОКУМЕНТ"));
        EXPECT_EQ(Form5->Button1->toolTip(),
                  QStringLiteral("Натисни для початку знищення документа"));
        Form5->Close();
    });
    Form5->ShowModalFor(*Form1->TreeView1, s::docC);
    EXPECT_FALSE(Form5->Animate1->playing());
}

TEST_F(Delete, NoOrTheCloseBoxChangesNothing) {
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    boxes->expect(BoxKind::Warning, question(QStringLiteral("Річний звіт")), BoxResult::No);
    EXPECT_FALSE(press(s::docA));
    // The close box raises no question, so no answer is queued for it.
    CloseWhenModal closer(Form5);
    Form5->ShowModalFor(*Form1->TreeView1, s::docA);
    EXPECT_TRUE(dir.exists("cab1/F1/a.txt"));
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
}

TEST_F(Delete, YesDeletesTheFileAndItsSection) {
    boxes->expect(BoxKind::Warning, question(QStringLiteral("Річний звіт")), BoxResult::Yes);
    EXPECT_FALSE(press(s::docA));
    EXPECT_FALSE(dir.exists("cab1/F1/a.txt"));
    EXPECT_TRUE(dir.exists("cab1/F1/b.txt"));
    const QString docini = dir.readtext("cab1/F1/DOC.INI");
    EXPECT_FALSE(docini.contains(QStringLiteral("[a.txt]")));
    EXPECT_TRUE(docini.contains(QStringLiteral("[b.txt]")));
}

TEST_F(Delete, AFileThatCannotBeDeletedIsRefusedAndKept) {
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    platform::ScopedFailingFileOps failing;
    // Neither deleted nor moved into the trash.
    failing->fail(platform::FailingFileOps::Op::RemoveFile, EACCES, "a.txt");
    failing->fail(platform::FailingFileOps::Op::RenameNoReplace, EACCES, "a.txt");
    boxes->expect(BoxKind::Warning, question(QStringLiteral("Річний звіт")), BoxResult::Yes);
    boxes->expect(BoxKind::Warning, QStringLiteral("ПОМИЛКА ЗНИЩЕННЯ"));
    // A failed deletion is told and still closes the window, unlike the DOC.INI error in the next
    // test.
    EXPECT_FALSE(press(s::docA));
    // Set by hand, as this test opens the window without the Shift+Delete key.
    Form5->permanently = true;
    boxes->expect(BoxKind::Warning, question(QStringLiteral("Річний звіт")), BoxResult::Yes);
    boxes->expect(BoxKind::Warning, QStringLiteral("ПОМИЛКА ЗНИЩЕННЯ"));
    EXPECT_FALSE(press(s::docA));
    // Put back so that the flag can't reach a later showing.
    Form5->permanently = false;
    EXPECT_TRUE(dir.exists("cab1/F1/a.txt"));
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
}

TEST_F(Delete, AnUnwritableDocIniShowsItsErrorAndKeepsTheWindowOpen) {
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    platform::ScopedFailingFileOps failing;
    // DOC.INI is replaced by renaming a new file over it, so failing that rename in the folder
    // makes DOC.INI unwritable.
    failing->fail(platform::FailingFileOps::Op::RenameReplace, EACCES, "cab1/F1/");
    boxes->expect(BoxKind::Warning, question(QStringLiteral("Річний звіт")), BoxResult::Yes);
    boxes->expect(BoxKind::Error, "Unable to write to " + dir.path("cab1/F1/DOC.INI") + ".");
    EXPECT_TRUE(press(s::docA));
    // The document survives although the answer was Yes: if the file went while DOC.INI could not
    // be written, its section would be left without a file.
    EXPECT_TRUE(dir.exists("cab1/F1/a.txt"));
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
}

// The window deletes into a trash of the test's own, opened by the Delete key
// or, to delete permanently, by Shift+Delete.
class DeleteToTrash : public Delete {
  public:
    void SetUp() override {
        // Set before the base SetUp starts the program, so that deleted files go to home/Trash in
        // the test directory and not to the user's own trash.
        env.set("XDG_DATA_HOME", dir.path("home"));
        Delete::SetUp();
    }
    // Opens the window with `key` on the selected docA and presses its button.
    void pressbykey(Qt::KeyboardModifiers mods) {
        // The key press runs the whole modal session, so the window is already closed when
        // keyClick returns.
        WhenModal when(Form5, [&] { QTest::mouseClick(Form5->Button1, Qt::LeftButton); });
        Form1->TreeView1->select(s::docA);
        QTest::keyClick(Form1->TreeView1, Qt::Key_Delete, mods);
        EXPECT_EQ(when.times(), 1);
        // Must be false once the window is closed, or the next plain Delete would skip the trash.
        EXPECT_FALSE(Form5->permanently);
    }
    QStringList trashed() const { return dir.entries("home/Trash/files"); }
    QString notrash() const {
        // Takes the description back out of the question, the part before the first \r, since both
        // messages begin with it.
        return question(QStringLiteral("Річний звіт")).section('\r', 0, 0) +
               QStringLiteral("\rДОКУМЕНТ НЕ МОЖНА ПЕРЕМІСТИТИ В КОШИК. ЗНИЩИТИ ЙОГО НАЗАВЖДИ?");
    }
    ScopedEnv env;
};

TEST_F(DeleteToTrash, DeleteMovesTheFileIntoTheTrashAndShiftDeleteDeletesIt) {
    boxes->expect(BoxKind::Warning, question(QStringLiteral("Річний звіт")), BoxResult::Yes);
    pressbykey(Qt::NoModifier);
    EXPECT_FALSE(dir.exists("cab1/F1/a.txt"));
    EXPECT_EQ(trashed(), QStringList({"a.txt"}));
    EXPECT_FALSE(dir.readtext("cab1/F1/DOC.INI").contains(QStringLiteral("[a.txt]")));
    EXPECT_EQ(Form1->TreeView1->selected(), -1); // rebuilt

    dir.write("cab1/F1/a.txt", "again");
    Form1->updatetree();
    boxes->expect(BoxKind::Warning, question(QStringLiteral("Баланс")), BoxResult::Yes);
    WhenModal when(Form5, [&] { QTest::mouseClick(Form5->Button1, Qt::LeftButton); });
    Form1->TreeView1->select(s::docA); // b.txt now, a.txt is not registered again yet
    QTest::keyClick(Form1->TreeView1, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(when.times(), 1);
    EXPECT_FALSE(dir.exists("cab1/F1/b.txt"));
    // Still only the earlier a.txt: b.txt went without passing through the trash.
    EXPECT_EQ(trashed(), QStringList({"a.txt"}));
    EXPECT_EQ(boxes->pending(), 0);
}

TEST_F(DeleteToTrash, WithoutATrashItAsksOnceMoreWhetherToDeletePermanently) {
    QDir(dir.path("home")).removeRecursively();
    // A plain file where the Trash directory belongs keeps the trash from being created.
    dir.write("home/Trash", "no trash here");
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    // No: nothing changes.
    boxes->expect(BoxKind::Warning, question(QStringLiteral("Річний звіт")), BoxResult::Yes);
    // The No here overrides the Yes to the first question.
    boxes->expect(BoxKind::Warning, notrash(), BoxResult::No);
    pressbykey(Qt::NoModifier);
    EXPECT_TRUE(dir.exists("cab1/F1/a.txt"));
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
    // Yes: deleted permanently.
    boxes->expect(BoxKind::Warning, question(QStringLiteral("Річний звіт")), BoxResult::Yes);
    boxes->expect(BoxKind::Warning, notrash(), BoxResult::Yes);
    pressbykey(Qt::NoModifier);
    EXPECT_FALSE(dir.exists("cab1/F1/a.txt"));
    EXPECT_FALSE(dir.readtext("cab1/F1/DOC.INI").contains(QStringLiteral("[a.txt]")));
    EXPECT_EQ(boxes->pending(), 0);
}

TEST_F(DeleteToTrash, RestoredFromTheTrashTheFileIsRegisteredAtTheNextClick) {
    boxes->expect(BoxKind::Warning, question(QStringLiteral("Річний звіт")), BoxResult::Yes);
    pressbykey(Qt::NoModifier);
    ASSERT_EQ(trashed(), QStringList({"a.txt"}));
    // What a file manager does when told to restore it.
    ASSERT_TRUE(QFile::rename(dir.path("home/Trash/files/a.txt"), dir.path("cab1/F1/a.txt")));
    // The trash keeps a trashinfo record for each file, and a restore removes that too.
    QFile::remove(dir.path("home/Trash/info/a.txt.trashinfo"));
    // Restoring brings back the file but not its section, so the click finds an unregistered file
    // and announces it.
    boxes->expect(BoxKind::Warning, QStringLiteral("В ПАПКУ ПОСТУПИЛИ НОВІ ДОКУМЕНТИ"));
    Form1->TreeView1->select(s::folderF1);
    Form1->TreeView1Click();
    // The old description is not recovered: the new section starts with the text for new
    // documents.
    EXPECT_TRUE(dir.readtext("cab1/F1/DOC.INI")
                    .contains(QStringLiteral("[a.txt]\r\nDescription=НОВИЙ ДОКУМЕНТ cтвор.-")));
}

TEST_F(Delete, ANodeThatIsNoDocumentClosesWithoutAQuestion) {
    for (int node : {s::cabinet1, s::folderF1}) {
        EXPECT_FALSE(press(node));
        EXPECT_EQ(boxes->shown().size(), 0u);
    }
    EXPECT_TRUE(dir.exists("cab1/F1/DOC.INI"));
}

} // namespace
