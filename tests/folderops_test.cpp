// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
// New folder and delete folder on disk: what each leaves when it is done,
// refused, or fails at any one of its steps.
#include "operations/operations.h"
#include "storage/fileops.h"
#include "storage/inifile.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/outcome.h"

#include <QDir>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace testing_support;
using Op = platform::FailingFileOps::Op;

// The new directory is named after the time passed in, so a fixed moment gives a name the tests
// can look for.
const QDateTime moment(QDate(2022, 12, 19), QTime(10, 15, 30)); // QNM34Q

// Works on one cabinet, "c", with three folders and no window. The operations' results are turned
// into text: "done", a refusal's own words, or "error: " and the message, so that tables can
// compare them directly.
class FolderOps : public ::testing::Test {
  public:
    void SetUp() override {
        // X, the folder the tests delete, stands between the two others: a section put back at the
        // end of the file instead of in its old place would show in the comparison.
        catalog.descriptions("c/FOLDER.INI", {{"A", "Перша"}, {"X", "Друга"}, {"B", "Третя"}});
        dir.mkdir("c/A");
        dir.mkdir("c/X");
        dir.mkdir("c/B");
    }
    // The trailing separator is required: newfolder answers "Path not found" for the same path
    // without it.
    QString c() const { return dir.path("c/"); }
    QString newfolder(const QString& cabinet, const QString& text, const QDateTime& when = moment) {
        // newfolder reports failure by throwing, so reaching the next line means success, which
        // the default Outcome stands for.
        return answer([&] {
            operations::newfolder(cabinet, text, when);
            return operations::Outcome{};
        });
    }
    QString deletefolder(const QString& section = QStringLiteral("X")) {
        return answer([&] { return operations::deletefolder(c(), section); });
    }
    // Each row fails one disk step; afterwards every file under the catalog is as before.
    struct Row {
        const char* step;
        Op op;
        int err;
        // Picks the call to fail by a part of its path; empty where the row does not narrow it
        // down.
        QString pathpart;
        QString expected;
    };
    // Runs `operation` once per row with one step made to fail, and compares the answer and the
    // whole tree. Since each row must leave the tree as it found it, the rows need no reset
    // between them.
    template <class Operation>
    void failuretable(const std::vector<Row>& rows, Operation operation) {
        for (const Row& row : rows) {
            const FileTree before = filetree(dir.path());
            QString got;
            {
                // The inner block ends the failures before the tree is read again, so the
                // comparison uses the normal file layer.
                platform::ScopedFailingFileOps failing;
                failing->fail(row.op, row.err, row.pathpart);
                got = operation();
                // Tells a step that was never tried from one that was tried and gave another
                // answer.
                EXPECT_GT(failing->calls(row.op), 0) << row.step << ": step never reached";
            }
            EXPECT_EQ(got, row.expected) << row.step;
            const FileTree after = filetree(dir.path());
            EXPECT_EQ(after, before) << row.step << "\n" << treediff(before, after).toStdString();
        }
    }
    // FOLDER.INI exactly as SetUp leaves it.
    const QString folders =
        QStringLiteral("[A]\r\nDescription=Перша\r\n[X]\r\nDescription=Друга\r\n[B]\r\n"
                       "Description=Третя\r\n");

    // Declared before the builder, which is constructed from it: members are initialised in the
    // order of their declaration.
    TempDir dir;
    CatalogBuilder catalog{dir};
};

// ---- new folder ----

TEST_F(FolderOps, NewFolderIsTheCabinetsLastAndEmpty) {
    EXPECT_EQ(newfolder(c(), "Протоколи"), "done");
    // The new directory stays empty; no DOC.INI is made in advance.
    EXPECT_EQ(dir.entries("c/QNM34Q"), QStringList());
    EXPECT_EQ(dir.readtext("c/FOLDER.INI"), folders + "[QNM34Q]\r\nDescription=Протоколи\r\n");
}

TEST_F(FolderOps, NewFolderRefusalsMakeNothing) {
    // Takes the name for this second, for the collision in the first case. It also shows that a
    // description already in use is accepted.
    EXPECT_EQ(newfolder(c(), "Перша"), "done");
    const FileTree before = filetree(dir.path());
    const QString unable = "error: Unable to write to " + c() + "FOLDER.INI";
    const struct {
        QString cabinet, text, expected;
    } cases[] = {
        // The same second again: the existing-directory error, no other name tried.
        {c(), "Друга", "error: I/O error 183"},
        {dir.path("gone/"), "Нова", "error: Path not found"},
        {dir.path("c"), "Нова", "error: Path not found"}, // a Path without its separator
        {QString(), "Нова", "error: Path not found"},
        {c(), "Папка 日本", "error: " + notincodepage("日", "65E5")},
        {c(), "два\nрядки", unable},
    };
    for (const auto& k : cases) {
        // Only the row expecting 183 uses the same second again. The others are one second later,
        // so their errors cannot come from the directory that already exists.
        EXPECT_EQ(newfolder(k.cabinet, k.text, moment.addSecs(k.expected.contains("183") ? 0 : 1)),
                  k.expected)
            << k.text.toStdString();
        EXPECT_EQ(filetree(dir.path()), before) << k.text.toStdString();
    }
}

TEST_F(FolderOps, NewFolderFailingAtEachStepMakesNothing) {
    // A failed lock, write or replace of FOLDER.INI gives this one text whatever the error code.
    // The code shows only when making the directory fails: ENOSPC is 112 there, but hidden in the
    // write of FOLDER.INI.
    const QString unable = "error: Unable to write to " + c() + "FOLDER.INI";
    failuretable(
        {
            {"directory", Op::MakeDir, EACCES, "", "error: Access denied"},
            {"disk full", Op::MakeDir, ENOSPC, "", "error: I/O error 112"},
            {"lock of the cabinet", Op::LockDir, EIO, "", unable},
            {"write of FOLDER.INI", Op::WriteNew, ENOSPC, "FOLDER.INI", unable},
            {"replace of FOLDER.INI", Op::RenameReplace, EIO, "FOLDER.INI", unable},
        },
        [&] { return newfolder(c(), "Нова"); });
}

// ---- delete folder ----

TEST_F(FolderOps, DeleteFolderOutcomesByWhatTheDirectoryHolds) {
    const struct {
        const char* what;
        // Gets the fixture as an argument, since the table's lambdas capture nothing.
        std::function<void(FolderOps*)> lay;
        bool removed;
    } cases[] = {
        {"nothing at all", [](FolderOps*) {}, true},
        {"only DOC.INI",
         [](FolderOps* t) {
             t->catalog.descriptions("c/X/DOC.INI", {{"g", "G"}});
         },
         true},
        {"only doc.ini in lower case",
         [](FolderOps* t) { t->catalog.descriptions("c/X/doc.ini", {}); }, true},
        {"DOC.INI and leftover temporaries of interrupted writes",
         [](FolderOps* t) {
             // Leftovers with two numbers after "tmp-" do not keep a folder from being deleted.
             // The later case with "tmp-x-1" has a letter there, so it counts as a file of its own
             // and the folder stays.
             t->catalog.descriptions("c/X/DOC.INI", {});
             t->catalog.file("c/X/.DOC.INI.tmp-4242-7", "half");
             t->catalog.file("c/X/.DOC.INI.tmp-17-1", "");
         },
         true},
        {"one unregistered file", [](FolderOps* t) { t->catalog.file("c/X/new.txt"); }, false},
        {"DOC.INI and a document",
         [](FolderOps* t) {
             t->catalog.descriptions("c/X/DOC.INI", {{"d.txt", "D"}});
             t->catalog.file("c/X/d.txt");
         },
         false},
        {"DOC.INI and a hidden file",
         [](FolderOps* t) {
             t->catalog.descriptions("c/X/DOC.INI", {});
             t->catalog.file("c/X/.hidden");
         },
         false},
        {"a hidden file that only looks like a temporary",
         [](FolderOps* t) { t->catalog.file("c/X/.DOC.INI.tmp-x-1"); }, false},
        {"only a subdirectory", [](FolderOps* t) { t->dir.mkdir("c/X/sub"); }, false},
    };
    for (const auto& k : cases) {
        // Each case starts afresh: a deleted folder has lost its section, and a kept one still
        // holds the files of the case before. The text is copied first, because replace() changes
        // the string it is called on.
        dir.writetext("c/FOLDER.INI", QString(folders).replace("\r\n", "\n"));
        QDir(dir.path("c/X")).removeRecursively();
        dir.mkdir("c/X");
        k.lay(this);
        const FileTree before = filetree(dir.path());
        // A folder that is not empty is a refusal, not an error, so the answer has no "error: " in
        // front.
        EXPECT_EQ(deletefolder(), k.removed ? "done" : "ПАПКА НЕ ПУСТА") << k.what;
        if (k.removed) {
            EXPECT_FALSE(dir.exists("c/X")) << k.what;
            EXPECT_EQ(dir.readtext("c/FOLDER.INI"),
                      "[A]\r\nDescription=Перша\r\n[B]\r\nDescription=Третя\r\n")
                << k.what;
        } else {
            EXPECT_EQ(filetree(dir.path()), before) << k.what;
        }
    }
}

TEST_F(FolderOps, DeleteFolderMissingDirectoryIsTheListingsError) {
    QDir(dir.path("c/X")).removeRecursively();
    EXPECT_EQ(deletefolder(), "error: File not found");
    // The section stays although its directory is gone: nothing is erased when the listing fails.
    EXPECT_EQ(dir.readtext("c/FOLDER.INI"), folders);
}

TEST_F(FolderOps, DeleteFolderFailingAtEachStepPutsEverythingBack) {
    // The description that a failed deletion could lose. When the directory's removal fails, this
    // file has to be back with the same contents, and so has the section in FOLDER.INI.
    catalog.descriptions("c/X/DOC.INI", {{"d.txt", "Опис, що не має загубитися"}});
    const QString unable = "error: Unable to write to " + c() + "FOLDER.INI";
    failuretable(
        {
            {"lock", Op::LockDir, EIO, "c/X", "error: Unable to write to " + c() + "X/DOC.INI"},
            {"lock of the cabinet", Op::LockDir, EIO, "c/", unable},
            {"listing", Op::ListDir, EIO, "c/X", "error: I/O error 1117"},
            {"erase in FOLDER.INI", Op::WriteNew, ENOSPC, "FOLDER.INI", unable},
            {"replace of FOLDER.INI", Op::RenameReplace, EIO, "FOLDER.INI", unable},
            {"read of DOC.INI", Op::ReadAll, EIO, "c/X/DOC.INI", "error: Access denied"},
            {"removal of DOC.INI", Op::RemoveFile, EACCES, "c/X/DOC.INI", "error: Access denied"},
            {"removal of the directory", Op::RemoveDir, EACCES, "c/X", "error: Access denied"},
            {"directory not empty after all", Op::RemoveDir, ENOTEMPTY, "c/X",
             "error: I/O error 145"},
        },
        [&] { return deletefolder(); });
}

TEST_F(FolderOps, DeleteFolderSectionSpelledInOtherLetterCase) {
    // The section is now [x] while the directory on disk is still X, so the deletion must find the
    // directory without regard to letter case.
    catalog.descriptions("c/FOLDER.INI", {{"A", "Перша"}, {"x", "Друга"}});
    EXPECT_EQ(deletefolder("x"), "done");
    EXPECT_FALSE(dir.exists("c/X"));
    EXPECT_EQ(dir.readtext("c/FOLDER.INI"), "[A]\r\nDescription=Перша\r\n");
}

// The file layer in use, with a hook on removedir: the moment between
// deletefolder's check and its last step.
class HookedFileOps : public platform::ForwardingFileOps {
  public:
    using ForwardingFileOps::ForwardingFileOps;
    std::function<void()> beforeremovedir;

  protected:
    // Called ahead of the forwarded operation, and returning true lets it go on. The hook
    // therefore runs while the directory still exists.
    bool before(Call call, const QString&, const QString&) override {
        if (call == Call::RemoveDir && beforeremovedir) beforeremovedir();
        return true;
    }
};

// While deletefolder is between its check and the removal of the directory,
// another writer adds a document's section to DOC.INI. The writer must wait
// for the folder's lock until deletefolder is over: what deletefolder puts
// back never undoes the other write, and a folder that went meanwhile is not
// made again. Returns deletefolder's answer; `writer` gets the writer's.
QString racewithwriter(FolderOps* t, bool removalfails, QString& writer) {
    // The hook lies over the failing layer, so the writer is started first and only then does the
    // removal succeed or fail.
    platform::FailingFileOps failing(platform::fileops());
    if (removalfails) failing.fail(Op::RemoveDir, EBUSY, "c/X");
    HookedFileOps hooked(failing);
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    hooked.beforeremovedir = [&] {
        thread = std::thread([&] {
            // answer() turns the writer's error into text. An exception leaving the thread's
            // function would end the whole program.
            writer = answer([&] {
                platform::TIniFile(t->dir.path("c/X/DOC.INI"))
                    .WriteString("new.txt", "Description", "Новий");
                return operations::Outcome{};
            });
            std::lock_guard<std::mutex> g(m);
            finished = true;
            cv.notify_all();
        });
        // Without the lock the write lands at once; give it that chance.
        std::unique_lock<std::mutex> g(m);
        // If the lock works, the writer cannot finish and this wait runs its full 300 ms. It has
        // to be limited: deletefolder holds the lock that the writer waits for, so waiting without
        // end would block both.
        cv.wait_for(g, std::chrono::milliseconds(300), [&] { return finished; });
    };
    platform::FileOps* previous = platform::setfileops(&hooked);
    const QString got = t->deletefolder();
    platform::setfileops(previous);
    // The writer can finish only once deletefolder has let go of the lock. Joining here also makes
    // `writer` ready to read and keeps the locals alive for as long as the thread uses them. If
    // the removal was never reached, there is no thread to join.
    if (thread.joinable()) thread.join();
    return got;
}

TEST_F(FolderOps, DeleteFolderRacingAWriterLosesNoAcknowledgedWrite) {
    catalog.descriptions("c/X/DOC.INI", {{"old.txt", "Старий"}});
    QString writer;
    // The removal fails: the old DOC.INI comes back, then the write lands.
    EXPECT_EQ(racewithwriter(this, true, writer), "error: I/O error 32");
    EXPECT_EQ(writer, "done");
    // Both sections are there: the one put back, then the writer's after it. Had the write landed
    // before the old file was put back, it would have been overwritten.
    EXPECT_EQ(dir.readtext("c/X/DOC.INI"),
              "[old.txt]\r\nDescription=Старий\r\n[new.txt]\r\nDescription=Новий\r\n");
    EXPECT_EQ(dir.readtext("c/FOLDER.INI"), folders);

    // The removal succeeds: the waiting writer is told, and makes nothing.
    catalog.descriptions("c/X/DOC.INI", {{"old.txt", "Старий"}});
    EXPECT_EQ(racewithwriter(this, false, writer), "done");
    // The writer gets an error instead of "done", so it knows its text was not stored; neither the
    // directory nor DOC.INI is made again for it.
    EXPECT_EQ(writer, "error: Unable to write to " + dir.path("c/X/DOC.INI"));
    EXPECT_FALSE(dir.exists("c/X"));
    EXPECT_FALSE(dir.readtext("c/FOLDER.INI").contains("[X]"));
}

} // namespace
