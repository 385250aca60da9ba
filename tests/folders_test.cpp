// SPDX-License-Identifier: GPL-3.0-or-later
// New folder and delete folder.
#include "app/enduserfm.h"
#include "dialogs/newnamefold.h"
#include "operations/operations.h"
#include "platform/datetime.h"
#include "storage/fileops.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/modal.h"
#include "support/outcome.h"
#include "widgets/dispatch.h"
#include "widgets/treeview.h"

#include <QLineEdit>
#include <QTest>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using widgets::BoxKind;
using Op = platform::FailingFileOps::Op;

// A new folder is named from the clock, so both moments stand here with the directory name the
// tests expect for them.
const QDateTime moment1(QDate(2022, 12, 19), QTime(10, 15, 30)); // QNM34Q
const QDateTime moment2(QDate(1999, 10, 4), QTime(14, 5, 9));    // 84BDJ

// Runs the new folder command through the main window over a temporary catalog; the tests then
// compare the disk, the tree and the message boxes with what they expect.
class NewFolder : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        start();
    }
    // Runs the command on cabinet 1; while the window is open, types `text`
    // and closes it with Enter (or the close box), at `moment`.
    void newfolder(const QString& text, bool enter = true, const QDateTime& moment = moment1,
                   QString* shown = nullptr) {
        // The handler has to be in place before the command is dispatched, because the command
        // does not return while Form6 is open. It copies its variables, and shown is a pointer, so
        // what it stores there reaches the caller.
        WhenModal typing(Form6, [=] {
            // Read before the field is cleared, so it holds the text the window opened with.
            if (shown) *shown = Form6->Edit1->text();
            // A null string means "leave the field as it is", while QString("") is not null and
            // clears the field without typing anything.
            if (!text.isNull()) {
                Form6->Edit1->clear();
                Form6->Edit1->insert(text); // keyClicks knows only ASCII
            }
            // The clock moves while the window is open. The names expected by the tests belong to
            // this moment, so they show that the time of confirming counts and not the time of
            // choosing the command.
            platform::setnow(moment);
            if (enter)
                QTest::keyClick(Form6->Edit1, Qt::Key_Return);
            else
                Form6->Close();
        });
        // A thousand days before moment2 is 7 January 1997, far from both moments used for names;
        // a folder named from this time would not match what the tests look for.
        platform::setnow(moment2.addDays(-1000)); // the time the command was chosen
        Form1->TreeView1->select(s::cabinet1);
        widgets::dispatch([] { Form1->N6Click(); }); // as the menu runs it
        // Exactly one opening is required in the failure tests too: the window comes up and is
        // answered before the error is reported.
        EXPECT_EQ(typing.times(), 1);
    }
    QString folderini() const { return dir.readtext("cab1/FOLDER.INI"); }
    // What the standard catalog puts into cabinet 1's FOLDER.INI. A successful command appends its
    // section after this text, and a failed one must leave it byte for byte.
    const QString before =
        QStringLiteral("[F1]\r\nDescription=Звіти\r\n[F2]\r\nDescription=Накази\r\n");
};

// The directory and the section carry the same name, and the section goes last, so the folder also
// comes last in its cabinet's part of the tree.
TEST_F(NewFolder, TypedDescriptionMakesTheCabinetsLastFolder) {
    newfolder(QStringLiteral("Протоколи"));
    EXPECT_TRUE(QFileInfo(dir.path("cab1/QNM34Q")).isDir());
    // A new folder starts without a DOC.INI; the command makes the directory and writes the
    // cabinet's FOLDER.INI.
    EXPECT_FALSE(dir.exists("cab1/QNM34Q/DOC.INI"));
    EXPECT_EQ(folderini(), before + QStringLiteral("[QNM34Q]\r\nDescription=Протоколи\r\n"));
    // The lines are depth and text: 0 for a cabinet, 1 for a folder, 2 for a document. The first
    // six cover cabinet 1 with its new folder at index 5, and what follows is left out.
    EXPECT_EQ(treelines().mid(0, 6), QStringList({"0|Бухгалтерія", "1|Звіти", "2|Річний звіт",
                                                  "2|Баланс", "1|Накази", "1|Протоколи"}));
    // pathlist goes by the same index as the tree, so entry 5 is the new folder's path, with its
    // closing separator.
    EXPECT_EQ(pathlist[5], dir.path("cab1/QNM34Q/"));
    EXPECT_EQ(newfoldname, QStringLiteral("Протоколи"));
    // The rebuild after the command leaves nothing selected, which is -1.
    EXPECT_EQ(Form1->TreeView1->selected(), -1);
}

// Neither an empty description nor the close box cancels the command: both end in a new directory
// and section.
TEST_F(NewFolder, EmptyFieldAndCloseBoxStillMakeAFolder) {
    newfolder(QString(""), true);
    EXPECT_EQ(folderini(), before + QStringLiteral("[QNM34Q]\r\nDescription=\r\n"));
    EXPECT_EQ(Form1->TreeView1->text(5), QString()); // empty, not "-?-"

    // This needs another moment, since the directory named from moment1 already exists by now.
    newfolder(QStringLiteral("Закрито"), false, moment2);
    EXPECT_TRUE(folderini().endsWith(QStringLiteral("[84BDJ]\r\nDescription=Закрито\r\n")));
}

// Form6 keeps its text between openings. The second call passes a null string, so the field is not
// touched and Enter confirms the old text as the description of a second folder.
TEST_F(NewFolder, SecondOpeningShowsTheTextTypedBefore) {
    newfolder(QStringLiteral("Листування"));
    QString shown;
    newfolder(QString(), true, moment2, &shown);
    EXPECT_EQ(shown, QStringLiteral("Листування"));
    EXPECT_TRUE(folderini().endsWith(QStringLiteral("[QNM34Q]\r\nDescription=Листування\r\n"
                                                    "[84BDJ]\r\nDescription=Листування\r\n")));
}

// Both calls confirm at moment1 and so ask for the same directory, QNM34Q. The second cannot
// create it, and the cabinet must not gain a second section of that name.
TEST_F(NewFolder, SameSecondTwiceFailsAndWritesNothing) {
    newfolder(QStringLiteral("Перша"));
    const QString ini = folderini();
    boxes->expect(BoxKind::Error, "I/O error 183.");
    newfolder(QStringLiteral("Друга"));
    EXPECT_EQ(folderini(), ini);
    // Undoing the failed command must not take away the directory that the first one made.
    EXPECT_TRUE(QFileInfo(dir.path("cab1/QNM34Q")).isDir());
}

// The command makes one directory inside an existing cabinet; it must not create the missing
// cabinet directory on the way.
TEST_F(NewFolder, MissingCabinetDirectoryMakesNothing) {
    QDir(dir.path("cab1")).removeRecursively();
    boxes->expect(BoxKind::Error, "Path not found.");
    newfolder(QStringLiteral("Нова"));
    EXPECT_FALSE(dir.exists("cab1"));
}

// Joining a path that lacks its separator to the new name would give cab1QNM34Q beside the cabinet
// instead of QNM34Q in it. That is why the entries of the root are compared as well as those of
// cab1.
TEST_F(NewFolder, CabinetPathWithoutItsSeparatorMakesNothing) {
    for (const QString& path : {dir.path("cab1"), QString()}) {
        // "" leaves the key out: the cabinet gets the default text as its path.
        dir.writetext("bookcase.ini", path.isEmpty()
                                          ? QStringLiteral("[1]\nDescription=Без шляху\n")
                                          : "[1]\nDescription=Без слеша\nPath=" + path + "\n");
        // The window was started on the standard catalog, so it must reread the rewritten
        // bookcase.ini before the command takes its path from the tree.
        Form1->updatetree();
        // This local list hides the fixture's member of the same name; the FOLDER.INI check below
        // therefore says this->before.
        const QStringList before = dir.entries() + dir.entries("cab1");
        boxes->expect(BoxKind::Error, "Path not found.");
        newfolder(QStringLiteral("Нова"));
        EXPECT_EQ(dir.entries() + dir.entries("cab1"), before) << path.toStdString();
        EXPECT_EQ(dir.readtext("cab1/FOLDER.INI"), this->before);
    }
}

// The directory is made before its section is written. When that write fails, the directory must
// go again, or it would stay on disk without an entry in the catalog.
TEST_F(NewFolder, FailedSectionWriteTakesTheDirectoryBack) {
    // Installed after SetUp, so the catalog itself was written normally; the failure is limited to
    // new files matching FOLDER.INI.
    platform::ScopedFailingFileOps failing;
    failing->fail(Op::WriteNew, ENOSPC, "FOLDER.INI");
    boxes->expect(BoxKind::Error, "Unable to write to " + dir.path("cab1/FOLDER.INI") + ".");
    newfolder(QStringLiteral("Нова"));
    EXPECT_EQ(folderini(), before);
    EXPECT_FALSE(dir.exists("cab1/QNM34Q"));
}

// The Cyrillic part has a form in the catalog's code page, the two last characters do not. The box
// names the first of them, U+65E5, and neither a directory nor a section remains.
TEST_F(NewFolder, DescriptionWithoutACatalogFormMakesNothing) {
    boxes->expect(BoxKind::Error, notincodepage("日", "65E5"));
    newfolder(QStringLiteral("Папка 日本"));
    EXPECT_EQ(folderini(), before);
    EXPECT_FALSE(dir.exists("cab1/QNM34Q"));
}

// The folder to delete is X, described as "Друга", in the middle of three, so damage to the
// section before or after it would show.
class DeleteFolder : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.bookcase({{QStringLiteral("Шафа"), dir.path("c/")}});
        catalog.descriptions("c/FOLDER.INI", {{"A", "Перша"}, {"X", "Друга"}, {"B", "Третя"}});
        dir.mkdir("c/A");
        dir.mkdir("c/X");
        dir.mkdir("c/B");
    }
    void deletefolder() {
        // The first call starts the window and later ones rebuild its tree, so a test can lay out
        // files first and the window sees them in both cases.
        if (!started)
            start();
        else
            Form1->updatetree();
        Form1->TreeView1->select(folderindex());
        widgets::dispatch([] { Form1->N3Click(); });
    }
    // X's index: after A and its documents.
    int folderindex() const {
        // Looked up by description because the index depends on what stands before it in the tree.
        // The description must stay unique in the catalog; -1 means that the folder is not shown.
        for (int i = 0; i < Form1->TreeView1->count(); ++i)
            if (Form1->TreeView1->text(i) == QStringLiteral("Друга")) return i;
        return -1;
    }
};

// A folder counts as empty when its directory holds nothing, or nothing but DOC.INI in either
// letter case. An unregistered file, a hidden file or a subdirectory is enough to refuse.
TEST_F(DeleteFolder, OutcomesByWhatTheDirectoryHolds) {
    struct Case {
        const char* what;
        std::function<void(DeleteFolder*)> lay;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"nothing at all", [](DeleteFolder*) {}, true},
        {"only DOC.INI",
         [](DeleteFolder* t) {
             // The entry names a document that is not on disk: a stale description does not make
             // the folder full.
             t->catalog.descriptions("c/X/DOC.INI", {{"gone.txt", "G"}});
         },
         true},
        {"only doc.ini in lower case",
         [](DeleteFolder* t) { t->catalog.descriptions("c/X/doc.ini", {}); }, true},
        {"one unregistered file", [](DeleteFolder* t) { t->catalog.file("c/X/new.txt"); }, false},
        {"DOC.INI and a document",
         [](DeleteFolder* t) {
             t->catalog.descriptions("c/X/DOC.INI", {{"d.txt", "D"}});
             t->catalog.file("c/X/d.txt");
         },
         false},
        {"DOC.INI and a hidden file",
         [](DeleteFolder* t) {
             t->catalog.descriptions("c/X/DOC.INI", {{"d.txt", "D"}});
             t->catalog.file("c/X/.hidden");
         },
         false},
        {"DOC.INI and a subdirectory",
         [](DeleteFolder* t) {
             t->catalog.descriptions("c/X/DOC.INI", {{"d.txt", "D"}});
             t->dir.mkdir("c/X/sub");
         },
         false},
        {"only a subdirectory", [](DeleteFolder* t) { t->dir.mkdir("c/X/sub"); }, false},
    };
    const QString folders = dir.readtext("c/FOLDER.INI");
    for (const auto& c : cases) {
        // Earlier cases may have removed the section and the directory, so both are laid anew. The
        // text was read with \r\n and goes back with \n, as writetext is given its text elsewhere.
        dir.writetext("c/FOLDER.INI", QString(folders).replace("\r\n", "\n"));
        QDir(dir.path("c/X")).removeRecursively();
        dir.mkdir("c/X");
        c.lay(this);
        // Taken after the case is laid and before the command, so a refusal can be checked to have
        // changed nothing.
        const QStringList inside = dir.entries("c/X");
        const QByteArray docini = dir.read("c/X/DOC.INI");
        if (!c.removed) boxes->expect(BoxKind::Warning, QStringLiteral("ПАПКА НЕ ПУСТА"));
        deletefolder();
        if (c.removed) {
            EXPECT_FALSE(dir.exists("c/X")) << c.what;
            EXPECT_EQ(dir.readtext("c/FOLDER.INI"),
                      QStringLiteral("[A]\r\nDescription=Перша\r\n[B]\r\nDescription=Третя\r\n"))
                << c.what;
            EXPECT_EQ(treelines(), QStringList({"0|Шафа", "1|Перша", "1|Третя"})) << c.what;
        } else {
            EXPECT_EQ(dir.entries("c/X"), inside) << c.what;
            EXPECT_EQ(dir.read("c/X/DOC.INI"), docini) << c.what;
            EXPECT_EQ(dir.readtext("c/FOLDER.INI"), folders) << c.what;
            // A rebuild would clear the selection, so X still being selected shows that the
            // refusal left the tree alone.
            EXPECT_EQ(Form1->TreeView1->selected(), folderindex()) << c.what << ": not rebuilt";
        }
        EXPECT_EQ(boxes->pending(), 0) << c.what;
    }
}

// The catalog says [x] while the directory is X; both must go, and the neighbour's section must
// stay.
TEST_F(DeleteFolder, SectionSpelledInOtherLetterCaseIsErased) {
    catalog.descriptions("c/FOLDER.INI", {{"A", "Перша"}, {"x", "Друга"}});
    deletefolder();
    EXPECT_FALSE(dir.exists("c/X"));
    EXPECT_EQ(dir.readtext("c/FOLDER.INI"), QStringLiteral("[A]\r\nDescription=Перша\r\n"));
}

// A directory that was missing already when the tree was built gives an error, and the section is
// kept.
TEST_F(DeleteFolder, MissingDirectoryIsAnErrorAndTheSectionStays) {
    QDir(dir.path("c/X")).removeRecursively();
    boxes->expect(BoxKind::Error, "File not found.");
    deletefolder();
    EXPECT_TRUE(dir.readtext("c/FOLDER.INI").contains("[X]"));
}

// Another instance deleted the folder while this one showed it: told so, and
// the tree rebuilt to show the catalog as it is now.
TEST_F(DeleteFolder, AFolderGoneMeanwhileIsToldAndTheTreeRebuilt) {
    // The window must show the folder before it is deleted behind its back. The command is
    // dispatched directly further down because the fixture's deletefolder() would rebuild the tree
    // first and the stale state would be gone.
    start();
    Form1->TreeView1->select(folderindex());
    ASSERT_TRUE(
        operations::deletefolder(dir.path("c/"), QStringLiteral("X")).done()); // another instance
    boxes->expect(BoxKind::Warning, operations::folderchanged);
    widgets::dispatch([] { Form1->N3Click(); });
    EXPECT_EQ(boxes->pending(), 0);
    EXPECT_EQ(treelines(), QStringList({"0|Шафа", "1|Перша", "1|Третя"}));
}

// A directory can be removed once it is empty, so DOC.INI has to be out of the way first. A
// failure at the directory or at the section must therefore bring back DOC.INI, with the same
// bytes, and the section.
TEST_F(DeleteFolder, FailuresPutTheFolderBack) {
    struct Case {
        const char* what;
        Op op;
        QString path;
        QString error;
    };
    const Case cases[] = {
        {"directory cannot be removed", Op::RemoveDir, "c/X", "Access denied."},
        {"section cannot be erased", Op::WriteNew, "FOLDER.INI",
         "Unable to write to " + dir.path("c/FOLDER.INI") + "."},
    };
    for (const auto& c : cases) {
        catalog.descriptions("c/X/DOC.INI",
                             {{"d.txt", QStringLiteral("Опис, що не має загубитися")}});
        const QByteArray docini = dir.read("c/X/DOC.INI");
        const QByteArray folders = dir.read("c/FOLDER.INI");
        // Lives for one round, so the next round can write its DOC.INI before its own failure is
        // set.
        platform::ScopedFailingFileOps failing;
        failing->fail(c.op, EACCES, c.path);
        boxes->expect(BoxKind::Error, c.error);
        deletefolder();
        EXPECT_EQ(dir.read("c/X/DOC.INI"), docini) << c.what;
        EXPECT_EQ(dir.read("c/FOLDER.INI"), folders) << c.what;
        // DOC.INI must be the sole entry: the undo may not leave a temporary or renamed copy
        // beside it.
        EXPECT_EQ(dir.entries("c/X"), QStringList({"DOC.INI"})) << c.what;
    }
}

} // namespace
