// SPDX-License-Identifier: GPL-3.0-or-later
// Copy, move, delete, rename and create a document: what each leaves on disk
// when it is done, refused, or fails at any one of its steps.
#include "catalog/codename.h"
#include "operations/operations.h"
#include "platform/datetime.h"
#include "support/appfixture.h"
#include "support/child.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/opener.h"
#include "support/outcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <functional>

namespace {

using namespace testing_support;
using operations::DocumentRef;
using Op = platform::FailingFileOps::Op;

// Runs the document operations on a small catalog in a scratch directory and compares the answer
// and the files left behind. The fixture builds folders A and B and a template directory. answer
// turns the result into one text: "done", the refusal, or "error: " and the message of a thrown
// error. Refusal tests compare the file tree before and after. Failure tests make one disk step
// fail at a time, mostly through failuretable, and expect the tree unchanged whichever step it
// was.
const QDateTime moment(QDate(1999, 10, 4), QTime(14, 5, 9)); // 84BDJ

class DocumentOps : public ::testing::Test {
  public:
    void SetUp() override {
        // Created documents carry the date and time in their description; fixed formats keep the
        // expected texts the same under any locale.
        platform::setdateformats(QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss"));
        catalog.descriptions("c/FOLDER.INI", {{"A", "Звіти"}, {"B", "Накази"}});
        catalog.descriptions("c/A/DOC.INI", {{"a.txt", "Річний звіт"}, {"b.txt", "Баланс"}});
        catalog.file("c/A/a.txt", "річний звіт");
        catalog.file("c/A/b.txt", "баланс");
        catalog.descriptions("c/B/DOC.INI", {{"z.txt", "Зміст"}});
        catalog.file("c/B/z.txt", "зміст");
        catalog.descriptions("c/EXAMPLE.INI", {{"Шаблон.doc", "Договір"}});
        catalog.file("c/new/Шаблон.doc", "шаблон");
        catalog.file("c/new/plain", "без розширення");
    }
    void TearDown() override { platform::setdateformats({}, {}); }

    // Folder directories end in a slash: file names are appended to them directly, as
    // unabletowrite does.
    QString A() const { return dir.path("c/A/"); }
    QString B() const { return dir.path("c/B/"); }
    DocumentRef docA() const { return {A(), QStringLiteral("a.txt")}; }
    QString docini(const char* folder) const {
        return dir.readtext(QStringLiteral("c/%1/DOC.INI").arg(QLatin1String(folder)));
    }
    // Looks at the owner's write bit rather than trying a write, which would succeed for root
    // whatever the mode.
    bool readonly(const QString& relative) const {
        return !(QFile::permissions(dir.path(relative)) & QFileDevice::WriteOwner);
    }
    void makereadonly(const QString& relative) const {
        QFile::setPermissions(dir.path(relative), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    }

    // Each row fails one disk step; afterwards every file under the catalog
    // must be as before, and the operation must say so as `expected`.
    struct Row {
        // Names the step in test messages. The other fields say which call fails, with which
        // errno, on paths containing which part, and the answer expected then.
        const char* step;
        Op op;
        int err;
        QString pathpart;
        QString expected;
    };
    // The rows share one catalog without a rebuild between them. That works because each must
    // leave the tree as it found it; after a row that does not, later rows start from a changed
    // catalog.
    void failuretable(const std::vector<Row>& rows,
                      const std::function<operations::Outcome()>& operation) {
        for (const Row& row : rows) {
            const FileTree before = filetree(dir.path());
            QString got;
            {
                // Lives only for the operation, so the failure is lifted before the tree is read
                // again.
                platform::ScopedFailingFileOps failing;
                failing->fail(row.op, row.err, row.pathpart);
                got = answer(operation);
                // Without this, a row whose step is no longer called, or whose path part no longer
                // matches, would not test the failure it names.
                EXPECT_GT(failing->calls(row.op), 0) << row.step << ": step never reached";
            }
            EXPECT_EQ(got, row.expected) << row.step;
            const FileTree after = filetree(dir.path());
            EXPECT_EQ(after, before) << row.step << "\n" << treediff(before, after).toStdString();
        }
    }
    // The text that answer gives when an operation throws because the DOC.INI of this folder
    // cannot be written.
    QString unabletowrite(const QString& folderdir) const {
        return "error: Unable to write to " + folderdir + "DOC.INI";
    }
    // The refusal for a document that is no longer what the window showed: its description, a
    // carriage return and the shared message.
    static QString changed(const QString& description) {
        return description + "\r" + operations::documentchanged;
    }

    // Must stay ahead of catalog, which is constructed from it.
    TempDir dir;
    CatalogBuilder catalog{dir};
};

// ---- copy ----

TEST_F(DocumentOps, CopyAppendsTheSectionAndKeepsTheSource) {
    // The read-only mode must not hinder the copy, and it goes along to the new file, as checked
    // below.
    makereadonly("c/A/a.txt");
    EXPECT_EQ(answer([&] { return operations::copydocument(docA(), "Річний звіт", B()); }), "done");
    EXPECT_EQ(docini("B"), "[z.txt]\r\nDescription=Зміст\r\n[a.txt]\r\nDescription=Річний "
                           "звіт\r\n");
    EXPECT_EQ(dir.read("c/B/a.txt"), dir.read("c/A/a.txt"));
    EXPECT_TRUE(readonly("c/B/a.txt"));
    EXPECT_EQ(docini("A"),
              "[a.txt]\r\nDescription=Річний звіт\r\n[b.txt]\r\nDescription=Баланс\r\n");
}

TEST_F(DocumentOps, CopyRefusals) {
    catalog.file("c/B/a.txt", "інший");
    const FileTree before = filetree(dir.path());
    // A file of that name there, also the document's own folder.
    for (const QString& dest : {B(), A()})
        EXPECT_EQ(answer([&] { return operations::copydocument(docA(), "Річний звіт", dest); }),
                  "Річний звіт\r /Документ вже існує/");
    // The source gone: not the document the window showed.
    EXPECT_EQ(answer([&] {
                  // Source and destination are both missing here; the missing source is what the
                  // user is told.
                  return operations::copydocument({A(), "gone.txt"}, "Зникле", dir.path("c/X/"));
              }),
              changed("Зникле"));
    // The destination directory missing.
    EXPECT_EQ(
        answer([&] { return operations::copydocument(docA(), "Річний звіт", dir.path("c/X/")); }),
        "ПОМИЛКА КОПІЮВАННЯ");
    // A read-only destination directory, also for root.
    QFile::setPermissions(B(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(answer([&] {
                  // b.txt, because a.txt already lies in B and would be refused for that reason
                  // instead.
                  return operations::copydocument({A(), "b.txt"}, "Баланс", B());
              }),
              "ПОМИЛКА КОПІЮВАННЯ");
    // Given back so that the files in B can be removed with the scratch directory.
    QFile::setPermissions(B(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(filetree(dir.path()), before);
}

TEST_F(DocumentOps, CopyFailingAtEachStepChangesNothing) {
    // The last three rows are the stages of rewriting DOC.INI: reading it, writing a temporary
    // beside it, and renaming that over the old one. After a failure at any of them, B must hold
    // neither a.txt nor a leftover temporary.
    failuretable(
        {
            {"copy", Op::CopyNoReplace, EIO, "", "ПОМИЛКА КОПІЮВАННЯ"},
            {"copy, disk full", Op::CopyNoReplace, ENOSPC, "", "ПОМИЛКА КОПІЮВАННЯ"},
            {"lock of the destination", Op::LockDir, EACCES, B(), unabletowrite(B())},
            {"read of DOC.INI", Op::ReadAll, EIO, "c/B/DOC.INI", unabletowrite(B())},
            {"temporary of DOC.INI", Op::WriteNew, ENOSPC, "c/B/", unabletowrite(B())},
            {"replace of DOC.INI", Op::RenameReplace, EIO, "c/B/", unabletowrite(B())},
        },
        [&] { return operations::copydocument(docA(), "Річний звіт", B()); });
}

// A copy only reads the document's folder: one this user may not write (a
// read-only share or folder, whose lock cannot be taken) is copied out of,
// and when the destination refuses too, the message names the destination,
// which the copy writes, not the folder it only reads. A move writes both and
// names the source. Through the failing layer, as root ignores permissions.
TEST_F(DocumentOps, CopyOutOfAFolderThisUserMayNotWrite) {
    struct Case {
        const char* what;
        QString refusing; // the lock directories refused
        std::function<operations::Outcome()> operation;
        QString expected;
        // Whether a.txt is expected in B afterwards.
        bool copied;
    };
    // The part "c/" matches the lock directories of both A and B. Copying within A makes the
    // refused folder the destination too; the lock error is then told, although a.txt is already
    // there and would be refused as existing with the lock in hand.
    const std::vector<Case> cases = {
        {"copy out of it", "c/A/",
         [&] { return operations::copydocument(docA(), "Річний звіт", B()); }, "done", true},
        {"copy, both refused (a read-only share)", "c/",
         [&] { return operations::copydocument(docA(), "Річний звіт", B()); }, unabletowrite(B()),
         false},
        {"copy within it", "c/A/",
         [&] { return operations::copydocument(docA(), "Річний звіт", A()); }, unabletowrite(A()),
         false},
        {"move out of it", "c/A/",
         [&] { return operations::movedocument(docA(), "Річний звіт", B()); }, unabletowrite(A()),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileTree before = filetree(dir.path());
        QString got;
        {
            platform::ScopedFailingFileOps failing;
            failing->fail(Op::LockDir, EACCES, dir.path(c.refusing));
            got = answer(c.operation);
        }
        EXPECT_EQ(got.toStdString(), c.expected.toStdString());
        EXPECT_EQ(dir.exists("c/B/a.txt"), c.copied);
        // Takes the successful copy back by hand, file and section, so that the comparison below
        // holds and the next row starts from the same catalog.
        if (c.copied) {
            EXPECT_EQ(docini("B"), "[z.txt]\r\nDescription=Зміст\r\n[a.txt]\r\nDescription=Річний "
                                   "звіт\r\n");
            QFile::remove(dir.path("c/B/a.txt"));
            catalog.descriptions("c/B/DOC.INI", {{"z.txt", "Зміст"}});
        }
        EXPECT_EQ(filetree(dir.path()), before)
            << treediff(before, filetree(dir.path())).toStdString();
    }
}

// The same through the kernel, as another user: a root's folder (0755) is
// copied out of; a destination of root's too is named, with the cause.
TEST_F(DocumentOps, CopyAsAUserWhoMayNotWriteTheSource) {
    // This test runs twice. The outer run starts itself again as another user with the role
    // "copier", and that child takes this branch and returns. The paths come from the outer run,
    // as the child's own SetUp has built a separate catalog.
    if (childrole() == "copier") {
        const QString a = childvalue(0), b = childvalue(1), c = childvalue(2);
        const QString copied = answer([&] {
            return operations::copydocument({a, "a.txt"}, "Річний звіт", b);
        });
        EXPECT_EQ(copied.toStdString(), "done");
        const QString refused = answer([&] {
            return operations::copydocument({a, "b.txt"}, "Баланс", c);
        });
        // The kernel's refusal adds the cause and the directory, without its closing slash, to the
        // message.
        EXPECT_EQ(refused.toStdString(), ("error: Unable to write to " + c +
                                          "DOC.INI: немає дозволу на запис у " + QDir::cleanPath(c))
                                             .toStdString());
        return;
    }
    // The owner of a file just made tells whether the test runs as root.
    if (QFileInfo(dir.path("c/A/DOC.INI")).ownerId() != 0)
        GTEST_SKIP() << "needs root to be another user";
    catalog.descriptions("c/C/DOC.INI", {{"z.txt", "Зміст"}});
    // In Qt's permission bits each hex digit is one class: owner, user, group, other. 0x7755 is
    // thus mode 0755. The scratch directory itself must be opened too, or the other user could not
    // reach anything below it.
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    for (const char* d : {"c", "c/A", "c/C"})
        QFile::setPermissions(dir.path(d), QFileDevice::Permissions(0x7755));
    QFile::setPermissions(B(), QFileDevice::Permissions(0x7777));
    // A writable folder is not enough: a write is also refused when DOC.INI itself is read-only,
    // so the file is opened to everyone as well.
    QFile::setPermissions(dir.path("c/B/DOC.INI"), QFileDevice::Permissions(0x6666));
    const FileTree before = filetree(dir.path());
    // The user and group ids are both changed and the extra groups dropped, so that no right of
    // root's is left to the child.
    const ChildRun run =
        rerunthistest({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"},
                      "copier", {A(), B(), dir.path("c/C/")});
    // Failed checks in the child show only through its exit code, so its output is added to the
    // message.
    EXPECT_EQ(run.exitcode, 0) << run.output.toStdString();
    EXPECT_EQ(dir.read("c/B/a.txt"), dir.read("c/A/a.txt"));
    EXPECT_EQ(docini("B"), "[z.txt]\r\nDescription=Зміст\r\n[a.txt]\r\nDescription=Річний "
                           "звіт\r\n");
    EXPECT_EQ(dir.entries("c/A"), QStringList({"DOC.INI", "a.txt", "b.txt"}));
    // Nothing but DOC.INI: the refused copy left neither b.txt nor a temporary.
    EXPECT_EQ(dir.entries("c/C"), QStringList({"DOC.INI"}));
}

// ---- move ----

TEST_F(DocumentOps, MoveTakesFileAndSectionAlong) {
    // A rename needs write access to the directories, not to the file, so a read-only document
    // moves within one file system. Across file systems it is refused, as a later test shows.
    makereadonly("c/A/a.txt");
    const QByteArray bytes = dir.read("c/A/a.txt");
    platform::ScopedFailingFileOps counting;
    EXPECT_EQ(answer([&] { return operations::movedocument(docA(), "Річний звіт", B()); }), "done");
    EXPECT_EQ(counting->calls(Op::CopyNoReplace), 0) << "one rename, nothing copied";
    EXPECT_FALSE(dir.exists("c/A/a.txt"));
    EXPECT_EQ(dir.read("c/B/a.txt"), bytes);
    EXPECT_TRUE(readonly("c/B/a.txt"));
    EXPECT_EQ(docini("A"), "[b.txt]\r\nDescription=Баланс\r\n");
    EXPECT_EQ(docini("B"), "[z.txt]\r\nDescription=Зміст\r\n[a.txt]\r\nDescription=Річний "
                           "звіт\r\n");
}

TEST_F(DocumentOps, MoveRefusals) {
    catalog.file("c/B/a.txt", "інший");
    const FileTree before = filetree(dir.path());
    for (const QString& dest : {B(), A()})
        EXPECT_EQ(answer([&] { return operations::movedocument(docA(), "Річний звіт", dest); }),
                  "Річний звіт /Документ вже існує/");
    EXPECT_EQ(answer([&] {
                  return operations::movedocument({A(), "gone.txt"}, "Зникле", dir.path("c/X/"));
              }),
              changed("Зникле"));
    EXPECT_EQ(
        answer([&] { return operations::movedocument(docA(), "Річний звіт", dir.path("c/X/")); }),
        "ПОМИЛКА ПЕРЕМІЩЕННЯ");
    EXPECT_EQ(filetree(dir.path()), before);
}

TEST_F(DocumentOps, MoveFailingAtEachStepChangesNothing) {
    auto move = [&] { return operations::movedocument(docA(), "Річний звіт", B()); };
    // A failure at the destination must find the file back in A and its section back in A's
    // DOC.INI, at its old place, since the trees are compared as a whole.
    failuretable(
        {
            {"erase at the source", Op::WriteNew, ENOSPC, "c/A/", unabletowrite(A())},
            {"rename", Op::RenameNoReplace, EACCES, "", "ПОМИЛКА ПЕРЕМІЩЕННЯ"},
            {"rename, busy", Op::RenameNoReplace, EBUSY, "", "ПОМИЛКА ПЕРЕМІЩЕННЯ"},
            {"write at the destination", Op::WriteNew, ENOSPC, "c/B/", unabletowrite(B())},
            {"replace at the destination", Op::RenameReplace, EIO, "c/B/", unabletowrite(B())},
        },
        move);
}

TEST_F(DocumentOps, MoveAcrossFileSystemsCopiesThenRemovesTheSourceLast) {
    // EXDEV from the rename: the two folders are on different file systems.
    {
        platform::ScopedFailingFileOps failing;
        // EXDEV is what the kernel answers to a rename between file systems, so the move takes its
        // copying path although both folders lie on one disk.
        failing->fail(Op::RenameNoReplace, EXDEV, "a.txt");
        EXPECT_EQ(answer([&] { return operations::movedocument(docA(), "Річний звіт", B()); }),
                  "done");
    }
    EXPECT_FALSE(dir.exists("c/A/a.txt"));
    EXPECT_EQ(dir.read("c/B/a.txt"), "річний звіт");
    EXPECT_EQ(docini("A"), "[b.txt]\r\nDescription=Баланс\r\n");
    EXPECT_TRUE(docini("B").endsWith("\r\n[a.txt]\r\nDescription=Річний звіт\r\n"));

    // The second document, since a.txt has left A by now.
    const auto move = [&] { return operations::movedocument({A(), "b.txt"}, "Баланс", B()); };
    // The flag marks the row in which the removal of the source is itself the failing step. In the
    // other rows RemoveFile must not be called at all.
    const std::vector<std::pair<Row, bool>> rows = {
        {{"copy", Op::CopyNoReplace, EIO, "", "ПОМИЛКА ПЕРЕМІЩЕННЯ"}, false},
        {{"write at the destination", Op::WriteNew, ENOSPC, "c/B/", unabletowrite(B())}, false},
        // A source that cannot be removed: everything is taken back.
        {{"removal of the source", Op::RemoveFile, EACCES, "b.txt", "ПОМИЛКА ПЕРЕМІЩЕННЯ"}, true},
    };
    for (const auto& [row, removal] : rows) {
        const FileTree before = filetree(dir.path());
        QString got;
        {
            platform::ScopedFailingFileOps failing;
            // Two failures are set at once: EXDEV forces the copying path, and the row's own
            // failure then hits a step on it.
            failing->fail(Op::RenameNoReplace, EXDEV, "b.txt");
            failing->fail(row.op, row.err, row.pathpart);
            got = answer(move);
            // The source goes only after the destination section is written.
            if (!removal) {
                EXPECT_EQ(failing->calls(Op::RemoveFile), 0) << row.step;
            }
        }
        EXPECT_EQ(got, row.expected) << row.step;
        const FileTree after = filetree(dir.path());
        EXPECT_EQ(after, before) << row.step << "\n" << treediff(before, after).toStdString();
    }

    // A read-only source could not be removed: refused before anything is copied.
    makereadonly("c/A/b.txt");
    const FileTree before = filetree(dir.path());
    {
        platform::ScopedFailingFileOps failing;
        failing->fail(Op::RenameNoReplace, EXDEV, "b.txt");
        EXPECT_EQ(answer(move), "ПОМИЛКА ПЕРЕМІЩЕННЯ");
        // Had the copy come first, the move would have found out only at the end that the source
        // must stay.
        EXPECT_EQ(failing->calls(Op::CopyNoReplace), 0);
    }
    EXPECT_EQ(filetree(dir.path()), before);
}

TEST_F(DocumentOps, MoveAcrossRealFileSystems) {
    QTemporaryDir other(QStringLiteral("/dev/shm/foldarium-XXXXXX"));
    // The devices are compared because the scratch directory may itself lie on the memory file
    // system, and the move would then be a plain rename.
    if (!other.isValid() ||
        QStorageInfo(other.path()).device() == QStorageInfo(dir.path()).device())
        GTEST_SKIP() << "no second file system here";
    const QString dest = other.path() + "/";
    EXPECT_EQ(answer([&] { return operations::movedocument(docA(), "Річний звіт", dest); }),
              "done");
    EXPECT_FALSE(dir.exists("c/A/a.txt"));
    QFile moved(dest + "a.txt");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "річний звіт");
    EXPECT_EQ(docini("A"), "[b.txt]\r\nDescription=Баланс\r\n");
}

// ---- delete ----

TEST_F(DocumentOps, DeleteOutcomes) {
    EXPECT_EQ(answer([&] { return operations::deletedocument(docA(), "Річний звіт"); }), "done");
    EXPECT_FALSE(dir.exists("c/A/a.txt"));
    EXPECT_EQ(docini("A"), "[b.txt]\r\nDescription=Баланс\r\n");

    // A file already gone while its folder exists: the section goes.
    QFile::remove(dir.path("c/A/b.txt"));
    // With the file gone there is nothing to remove, so the missing file is no reason to refuse;
    // otherwise the entry could not be deleted.
    EXPECT_EQ(answer([&] { return operations::deletedocument({A(), "b.txt"}, "Баланс"); }), "done");
    EXPECT_EQ(docini("A"), "");

    // Read-only: refused, nothing changes; the folder directory itself
    // missing: not the document the window showed.
    makereadonly("c/B/z.txt");
    // Unix lets a read-only file be removed from a writable directory, so this refusal is the
    // operation's own check and not the kernel's.
    const FileTree before = filetree(dir.path());
    EXPECT_EQ(answer([&] {
                  return operations::deletedocument({B(), "z.txt"}, "Зміст");
              }),
              "ПОМИЛКА ЗНИЩЕННЯ");
    EXPECT_EQ(answer([&] {
                  // Here the folder is missing and not just the file, so the answer differs from
                  // the one for b.txt above.
                  return operations::deletedocument({dir.path("c/X/"), "z.txt"}, "Зміст");
              }),
              changed("Зміст"));
    EXPECT_EQ(filetree(dir.path()), before);
}

TEST_F(DocumentOps, DeleteFailingAtEachStepChangesNothing) {
    failuretable(
        {
            {"erase", Op::WriteNew, ENOSPC, "c/A/", unabletowrite(A())},
            {"replace of DOC.INI", Op::RenameReplace, EIO, "c/A/", unabletowrite(A())},
            {"removal of the file", Op::RemoveFile, EBUSY, "a.txt", "ПОМИЛКА ЗНИЩЕННЯ"},
        },
        [&] {
            // Permanent deletion is asked for because the last row fails RemoveFile; a move into
            // the trash goes through a rename instead.
            return operations::deletedocument(docA(), "Річний звіт",
                                              operations::DeleteMode::Permanently);
        });
}

TEST_F(DocumentOps, DeleteMovesTheFileIntoTheTrashWithItsDescriptionAndFolder) {
    ScopedEnv env;
    // Puts the home trash inside the scratch directory, so that the test can read it and the
    // user's own trash stays as it is.
    env.set("XDG_DATA_HOME", dir.path("home"));
    platform::setnow(moment);
    const operations::DeleteOutcome outcome = operations::deletedocument(docA(), "Річний звіт");
    // Released before the first ASSERT, which may leave the test early; this fixture's TearDown
    // resets only the formats, not the clock.
    platform::setnow({});
    ASSERT_TRUE(outcome.done()) << outcome.refusal.toStdString();
    EXPECT_EQ(docini("A"), "[b.txt]\r\nDescription=Баланс\r\n");
    EXPECT_FALSE(dir.exists("c/A/a.txt"));
    ASSERT_TRUE(outcome.trashed);
    EXPECT_EQ(outcome.trashed->original, dir.path("c/A/a.txt"));
    EXPECT_EQ(outcome.trashed->file, dir.path("home/Trash/files/a.txt"));
    EXPECT_EQ(dir.read("home/Trash/files/a.txt"), "річний звіт");
    // Path holds the folder's canonical path, percent-encoded except for its slashes. The folder
    // line further down holds the path as the caller gave it, unencoded and with its closing
    // slash.
    const QString canonical = QFileInfo(A()).canonicalFilePath();
    EXPECT_EQ(
        dir.read("home/Trash/info/a.txt.trashinfo"),
        "[Trash Info]\nPath=" + QFile::encodeName(canonical).toPercentEncoding("/") +
            "/a.txt\nDeletionDate=1999-10-04T14:05:09\n" +
            QStringLiteral("X-Foldarium-Description=Річний звіт\nX-Foldarium-Folder=").toUtf8() +
            QFile::encodeName(A()) + "\n");

    // Put back from the trash, the file is an arrival of its folder again.
    platform::restorefromtrash(*outcome.trashed);
    EXPECT_EQ(dir.read("c/A/a.txt"), "річний звіт");
    EXPECT_FALSE(dir.exists("home/Trash/info/a.txt.trashinfo"));

    // Permanently: nothing in the trash.
    const operations::DeleteOutcome gone =
        operations::deletedocument({A(), "b.txt"}, "Баланс", operations::DeleteMode::Permanently);
    EXPECT_TRUE(gone.done());
    // A finished deletion carries trash details only when the file went there, so done() alone
    // does not mean it can be put back.
    EXPECT_FALSE(gone.trashed);
    EXPECT_FALSE(dir.exists("c/A/b.txt"));
    EXPECT_EQ(dir.entries("home/Trash/files"), QStringList());
}

TEST_F(DocumentOps, DeleteWithoutAUsableTrashChangesNothingAndSaysSo) {
    ScopedEnv env;
    env.set("XDG_DATA_HOME", dir.path("home"));
    // A plain file in the way keeps the trash directory from being made, for root as well, which a
    // permission would not.
    catalog.file("home/Trash", "a file where the trash should be");
    const FileTree before = filetree(dir.path());
    const operations::DeleteOutcome outcome = operations::deletedocument(docA(), "Річний звіт");
    // The refusal is worded as a question to the user; notrash lets a caller tell it from a plain
    // failure.
    EXPECT_TRUE(outcome.notrash);
    EXPECT_EQ(outcome.refusal, "ДОКУМЕНТ НЕ МОЖНА ПЕРЕМІСТИТИ В КОШИК. ЗНИЩИТИ ЙОГО НАЗАВЖДИ?");
    EXPECT_EQ(filetree(dir.path()), before);
    // A file already gone needs no trash: its section just goes.
    QFile::remove(dir.path("c/A/b.txt"));
    EXPECT_EQ(answer([&] { return operations::deletedocument({A(), "b.txt"}, "Баланс"); }), "done");
}

TEST_F(DocumentOps, DeleteIntoTheTrashFailingAtEachStepChangesNothing) {
    ScopedEnv env;
    env.set("XDG_DATA_HOME", dir.path("home"));
    // Made before the first tree is taken, so that the trash's own directories do not count as a
    // change left by the first row.
    ASSERT_TRUE(platform::hometrash()); // made once, as the first delete makes it
    // Told when the trash cannot take the file: its info cannot be written, or it lies on another
    // file system. A busy file is an ordinary failure and gets the deletion error instead.
    const QString notrash = "ДОКУМЕНТ НЕ МОЖНА ПЕРЕМІСТИТИ В КОШИК. ЗНИЩИТИ ЙОГО НАЗАВЖДИ?";
    failuretable(
        {
            {"erase", Op::WriteNew, ENOSPC, "c/A/", unabletowrite(A())},
            {"replace of DOC.INI", Op::RenameReplace, EIO, "c/A/", unabletowrite(A())},
            {"info in the trash", Op::WriteNew, ENOSPC, "Trash/info/", notrash},
            {"move into the trash, busy", Op::RenameNoReplace, EBUSY, "a.txt", "ПОМИЛКА ЗНИЩЕННЯ"},
            {"move into the trash, another file system", Op::RenameNoReplace, EXDEV, "a.txt",
             notrash},
        },
        [&] { return operations::deletedocument(docA(), "Річний звіт"); });
}

// ---- rename ----

TEST_F(DocumentOps, RenameMovesTheSectionToTheGeneratedName) {
    EXPECT_EQ(answer([&] {
                  // Renaming changes the description and the file: the new name is generated from
                  // the moment, here 84BDJ, with the old extension kept. The section goes to the
                  // end of DOC.INI under that name.
                  return operations::renamedocument(docA(), "Річний звіт", "Звіт за рік", moment);
              }),
              "done");
    EXPECT_EQ(dir.read("c/A/84BDJ.txt"), "річний звіт");
    EXPECT_FALSE(dir.exists("c/A/a.txt"));
    EXPECT_EQ(docini("A"),
              "[b.txt]\r\nDescription=Баланс\r\n[84BDJ.txt]\r\nDescription=Звіт за рік\r\n");

    // No extension: none on the new name; an empty description is written as it is.
    catalog.descriptions("c/B/DOC.INI", {{"plain", "Без розширення"}});
    catalog.file("c/B/plain");
    EXPECT_EQ(answer([&] {
                  return operations::renamedocument({B(), "plain"}, "Без розширення", "", moment);
              }),
              "done");
    EXPECT_TRUE(dir.exists("c/B/84BDJ"));
    EXPECT_EQ(docini("B"), "[84BDJ]\r\nDescription=\r\n");
}

TEST_F(DocumentOps, RenameTakesTheNextFreeSecondsName) {
    // The moment's own name is taken, and so is the next second's.
    const QString second = catalog::generatedname(moment.addSecs(1)) + ".txt";
    // With the names for 14:05:09 and 14:05:10 taken, the document gets the one for 14:05:11. The
    // files in the way keep their contents.
    const QString third = catalog::generatedname(moment.addSecs(2)) + ".txt";
    catalog.file("c/A/84BDJ.txt", "чужий");
    catalog.file("c/A/" + second, "чужий");
    EXPECT_EQ(
        answer([&] { return operations::renamedocument(docA(), "Річний звіт", "Звіт", moment); }),
        "done");
    EXPECT_EQ(dir.read("c/A/" + third), "річний звіт");
    EXPECT_EQ(dir.read("c/A/84BDJ.txt"), "чужий");
    EXPECT_TRUE(docini("A").endsWith("\r\n[" + third + "]\r\nDescription=Звіт\r\n"));
}

TEST_F(DocumentOps, RenameRefusalsChangeNothing) {
    // Takes 61 names, from 14:05:09 up to and including 14:06:09. The search for a free name must
    // give up within them instead of going on to the next second.
    for (int s = 0; s <= 60; ++s)
        catalog.file("c/B/" + catalog::generatedname(moment.addSecs(s)) + ".txt", "чужий");
    const FileTree before = filetree(dir.path());
    // Every name of the minute taken; the file gone.
    EXPECT_EQ(answer([&] {
                  return operations::renamedocument({B(), "z.txt"}, "Зміст", "Нова", moment);
              }),
              "ПОМИЛКА ЗМІНИ НАЗВИ");
    EXPECT_EQ(answer([&] {
                  return operations::renamedocument({B(), "gone.txt"}, "Зникле", "Нова", moment);
              }),
              changed("Зникле"));
    // A description the catalog cannot hold, checked before the file is touched:
    // a character the code page lacks is named, a line break is the file's refusal.
    EXPECT_EQ(answer([&] {
                  // Both characters of 日本 are missing from the code page; the message names the
                  // first, U+65E5.
                  return operations::renamedocument(docA(), "Річний звіт", "Звіт 日本", moment);
              }),
              "error: " + notincodepage("日", "65E5"));
    EXPECT_EQ(answer([&] {
                  // DOC.INI keeps each key on one line, so a description with a line break could
                  // not be read back as it was written.
                  return operations::renamedocument(docA(), "Річний звіт", "два\nрядки", moment);
              }),
              unabletowrite(A()));
    // A read-only DOC.INI refuses every write, also for root.
    makereadonly("c/A/DOC.INI");
    // Replacing DOC.INI by a rename needs only a writable directory, so the file's own mode has to
    // be looked at for this to be refused.
    EXPECT_EQ(
        answer([&] { return operations::renamedocument(docA(), "Річний звіт", "Нова", moment); }),
        unabletowrite(A()));
    EXPECT_EQ(filetree(dir.path()), before);
}

TEST_F(DocumentOps, RenameFailingAtEachStepChangesNothing) {
    // The document's file and its section change names together. When DOC.INI cannot be written,
    // the file must be found under a.txt again, or the old section would point to nothing.
    failuretable(
        {
            {"read of DOC.INI", Op::ReadAll, EIO, "c/A/DOC.INI", unabletowrite(A())},
            {"rename", Op::RenameNoReplace, EACCES, "", "ПОМИЛКА ЗМІНИ НАЗВИ"},
            {"write of DOC.INI", Op::WriteNew, ENOSPC, "c/A/", unabletowrite(A())},
            {"replace of DOC.INI", Op::RenameReplace, EIO, "c/A/", unabletowrite(A())},
        },
        [&] { return operations::renamedocument(docA(), "Річний звіт", "Звіт", moment); });
}

// ---- create ----

TEST_F(DocumentOps, CreateCopiesTheTemplateUnderTheGeneratedName) {
    const QString doc = dir.path("c/new/Шаблон.doc");
    // The template's mode goes along with its contents, so the new document is read-only too.
    makereadonly("c/new/Шаблон.doc");
    EXPECT_EQ(answer([&] { return operations::createdocument(B(), doc, "Договір", moment); }),
              "done");
    EXPECT_EQ(dir.read("c/B/84BDJ.doc"), "шаблон");
    EXPECT_TRUE(readonly("c/B/84BDJ.doc"));
    // The typed text is followed by the moment in the formats set in SetUp, after the word "від".
    EXPECT_EQ(docini("B"), "[z.txt]\r\nDescription=Зміст\r\n[84BDJ.doc]\r\nDescription=Договір "
                           "від 04.10.1999 14:05:09\r\n");

    // At midnight the time is left out; a template without an extension gives none.
    const QDateTime midnight(QDate(1999, 10, 4), QTime(0, 0));
    EXPECT_EQ(answer([&] {
                  return operations::createdocument(A(), dir.path("c/new/plain"), "Лист", midnight);
              }),
              "done");
    // Worked out by the same function the operation's name is compared with, because only the name
    // for 14:05:09 is written out in these tests.
    const QString name = catalog::generatedname(midnight);
    EXPECT_EQ(dir.read("c/A/" + name), "без розширення");
    EXPECT_TRUE(docini("A").endsWith("\r\n[" + name + "]\r\nDescription=Лист від 04.10.1999\r\n"));
}

TEST_F(DocumentOps, CreateTakesTheNextFreeSecondsNameKeepingTheMomentInTheDescription) {
    const QString doc = dir.path("c/new/Шаблон.doc");
    EXPECT_EQ(answer([&] { return operations::createdocument(B(), doc, "Перший", moment); }),
              "done");
    EXPECT_EQ(answer([&] { return operations::createdocument(B(), doc, "Другий", moment); }),
              "done");
    // The first document took 84BDJ.doc, so the second gets the name for 14:05:10, while its
    // description still says 14:05:09.
    const QString next = catalog::generatedname(moment.addSecs(1)) + ".doc";
    EXPECT_EQ(dir.read("c/B/" + next), "шаблон");
    EXPECT_TRUE(docini("B").endsWith("[84BDJ.doc]\r\nDescription=Перший від 04.10.1999 "
                                     "14:05:09\r\n[" +
                                     next + "]\r\nDescription=Другий від 04.10.1999 14:05:09\r\n"));
}

TEST_F(DocumentOps, CreateRefusalsChangeNothing) {
    const QString doc = dir.path("c/new/Шаблон.doc");
    // Only A is filled, and only with .doc names. The refusals tried on B below therefore have one
    // cause each.
    for (int s = 0; s <= 60; ++s)
        catalog.file("c/A/" + catalog::generatedname(moment.addSecs(s)) + ".doc", "чужий");
    const FileTree before = filetree(dir.path());
    const QString failed = QStringLiteral("ПОМИЛКА СТВОРЕННЯ ДОКУМЕНТА");
    EXPECT_EQ(answer([&] { return operations::createdocument(A(), doc, "Д", moment); }), failed);
    EXPECT_EQ(answer([&] {
                  // The name is free and the folder is there; only the template is missing.
                  return operations::createdocument(B(), dir.path("c/new/gone.doc"), "Д", moment);
              }),
              failed);
    EXPECT_EQ(
        answer([&] { return operations::createdocument(dir.path("c/X/"), doc, "Д", moment); }),
        operations::folderchanged);
    // This character takes two UTF-16 units in a QString, but the message must name it as the
    // single code point 1F600.
    EXPECT_EQ(answer([&] { return operations::createdocument(B(), doc, "Д 😀", moment); }),
              "error: " + notincodepage("😀", "1F600"));
    EXPECT_EQ(filetree(dir.path()), before);
}

TEST_F(DocumentOps, CreateFailingAtEachStepChangesNothing) {
    // In the DOC.INI rows no copied template may stay in B, since it would be a document without a
    // description.
    failuretable(
        {
            {"copy", Op::CopyNoReplace, ENOSPC, "", "ПОМИЛКА СТВОРЕННЯ ДОКУМЕНТА"},
            {"write of DOC.INI", Op::WriteNew, ENOSPC, "c/B/", unabletowrite(B())},
            {"replace of DOC.INI", Op::RenameReplace, EIO, "c/B/", unabletowrite(B())},
        },
        [&] {
            return operations::createdocument(B(), dir.path("c/new/Шаблон.doc"), "Договір", moment);
        });
}

} // namespace
