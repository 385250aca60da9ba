// SPDX-License-Identifier: GPL-3.0-or-later
// The transaction of the operations: steps taken back last first, INI steps
// taken back by their old bytes only while the file holds what they wrote.
#include "operations/transaction.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/inifile.h"
#include "storage/trash.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <QDateTime>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>

namespace {

using namespace testing_support;
using operations::Transaction;
using Op = platform::FailingFileOps::Op;

class TransactionTest : public ::testing::Test {
  public:
    void SetUp() override {
        dir.writetext("f/DOC.INI", "[a]\nDescription=A\n[b]\nDescription=B\n[c]\nDescription=C\n");
        dir.write("f/a", "a");
    }
    QString ini() const { return dir.path("f/DOC.INI"); }
    TempDir dir;
};

TEST_F(TransactionTest, LeavingBeforeCommitUndoesLastFirstPassingOverAFailedUndo) {
    QStringList order;
    {
        Transaction tx;
        tx.done([&] { order << "first"; });
        tx.done([&] {
            order << "failing";
            throw platform::IOError(5);
        });
        tx.done([&] { order << "last"; });
    }
    EXPECT_EQ(order, QStringList({"last", "failing", "first"}));

    order.clear();
    {
        Transaction tx;
        tx.done([&] { order << "undone"; });
        tx.commit();
    }
    EXPECT_TRUE(order.isEmpty());
}

TEST_F(TransactionTest, StepsTakenBackLeaveEveryFileAsBefore) {
    const FileTree before = filetree(dir.path());
    try {
        Transaction tx;
        tx.erasesection(ini(), "a"); // the first section: its place must come back
        tx.writedescription(dir.path("f/new/DOC.INI"), "x", "X");
    } catch (const platform::Error&) {
        // f/new/ is missing: the second step throws, the first is taken back
    }
    EXPECT_EQ(filetree(dir.path()), before);

    {
        Transaction tx;
        tx.makedir(dir.path("f/sub"));
        tx.copyfile(dir.path("f/a"), dir.path("f/sub/a"));
        QFile::setPermissions(dir.path("f/sub/a"), QFileDevice::ReadOwner); // a read-only copy
        tx.renamefile(dir.path("f/a"), dir.path("f/b"));
        tx.changeini(ini(), {"b"}, {{"z", "Description", "Z"}});
    }
    const FileTree after = filetree(dir.path());
    EXPECT_EQ(after, before) << treediff(before, after).toStdString();
}

TEST_F(TransactionTest, AnotherWritersLaterChangeIsNeverUndone) {
    {
        Transaction tx;
        tx.erasesection(ini(), "b");
        platform::TIniFile(ini()).WriteString("d", "Description", "D"); // someone else
    }
    EXPECT_EQ(dir.readtext("f/DOC.INI"),
              "[a]\r\nDescription=A\r\n[c]\r\nDescription=C\r\n[d]\r\nDescription=D\r\n");
}

TEST_F(TransactionTest, UndoOfAWriteThatMadeTheFileRemovesIt) {
    dir.mkdir("f2");
    {
        Transaction tx;
        tx.writedescription(dir.path("f2/DOC.INI"), "x", "X");
        EXPECT_TRUE(dir.exists("f2/DOC.INI"));
    }
    EXPECT_EQ(dir.entries("f2"), QStringList());
}

// The copy is taken back through the file layer's cleanup, which a refusal
// injected for deletions does not stop.
TEST_F(TransactionTest, AnUndoneCopyGoesEvenWhenDeletionsAreRefused) {
    platform::ScopedFailingFileOps failing;
    failing->fail(Op::RemoveFile, EACCES);
    failing->fail(Op::RemoveQuietly, EACCES); // ignored
    {
        Transaction tx;
        tx.copyfile(dir.path("f/a"), dir.path("f/copy"));
        EXPECT_TRUE(dir.exists("f/copy"));
    }
    EXPECT_FALSE(dir.exists("f/copy"));
    EXPECT_EQ(failing->calls(Op::RemoveQuietly), 1);
}

TEST_F(TransactionTest, IniChangeIsOneWriteAndItsCheckWritesNothing) {
    platform::TIniFile file(ini());
    const QByteArray old = dir.read("f/DOC.INI");
    platform::ScopedFailingFileOps counting;
    // Refusals the write would meet, found without locking or writing.
    for (const QString& value : {QStringLiteral("日本"), QStringLiteral("a\rb")})
        EXPECT_THROW(file.CheckChange({"a"}, {{"n", "Description", value}}), platform::Error);
    EXPECT_NO_THROW(file.CheckChange({"a"}, {{"n", "Description", "N"}}));
    EXPECT_EQ(counting->calls(Op::LockDir), 0);
    EXPECT_EQ(counting->calls(Op::WriteNew), 0);

    const platform::IniChange change = file.Change({"a"}, {{"n", "Description", "N"}});
    EXPECT_EQ(counting->calls(Op::WriteNew), 1);
    EXPECT_EQ(change.before, old);
    EXPECT_EQ(change.after, dir.read("f/DOC.INI"));
    EXPECT_EQ(dir.readtext("f/DOC.INI"), "[b]\r\nDescription=B\r\n[c]\r\nDescription=C\r\n"
                                         "[n]\r\nDescription=N\r\n");
    // Put back while this thread holds the directory's lock: the lock is
    // shared, not taken again (a second flock would wait for itself).
    const platform::DirLocks locks = platform::lockdirs({dir.path("f/")});
    const int taken = counting->calls(Op::LockDir);
    EXPECT_TRUE(file.Restore(change));
    EXPECT_EQ(dir.read("f/DOC.INI"), old);
    EXPECT_FALSE(file.Restore(change)) << "holds the old bytes now, not what was written";
    EXPECT_EQ(counting->calls(Op::LockDir), taken);
}

// The step kinds beyond those above, each taken back at a rollback: the
// files as before, the trash too.
TEST_F(TransactionTest, EveryStepKindIsTakenBackAtARollback) {
    ASSERT_TRUE(platform::hometrash());
    dir.mkdir("f/empty");
    dir.write("f/DOC2.INI", "[z]\r\nDescription=Z\r\n");
    const std::vector<std::pair<const char*, std::function<void(Transaction&)>>> rows = {
        {"a removed file",
         [&](Transaction& tx) { tx.removefile(dir.path("f/DOC2.INI"), dir.read("f/DOC2.INI")); }},
        {"a removed directory", [&](Transaction& tx) { tx.removedir(dir.path("f/empty")); }},
        {"a move across file systems, copied",
         [&](Transaction& tx) { tx.copymove(dir.path("f/a"), dir.path("f/moved")); }},
        {"a move",
         [&](Transaction& tx) { EXPECT_FALSE(tx.movefile(dir.path("f/a"), dir.path("f/moved"))); }},
        {"a file into the trash",
         [&](Transaction& tx) {
             tx.intotrash(platform::reservetrash(dir.path("f/a"), *platform::hometrash(),
                                                 QDateTime::currentDateTime()),
                          {});
         }},
    };
    for (const auto& [what, step] : rows) {
        SCOPED_TRACE(what);
        const FileTree before = filetree(dir.path()), trash = filetree(platform::hometrashdir());
        {
            Transaction tx;
            step(tx);
            EXPECT_NE(filetree(dir.path()), before);
        }
        const FileTree after = filetree(dir.path());
        EXPECT_EQ(after, before) << treediff(before, after).toStdString();
        EXPECT_EQ(filetree(platform::hometrashdir()), trash);
    }
}

// What commit() hands to the undo: a record of the steps, none when one of
// them cannot be taken back (a file removed for good, a step of the caller's own).
TEST_F(TransactionTest, CommitGivesARecordUnlessAStepCannotBeTakenBack) {
    {
        Transaction tx;
        EXPECT_FALSE(tx.commit("nothing done")) << "no step, nothing to take back";
    }
    {
        Transaction tx;
        tx.erasesection(ini(), "a");
        const auto record = tx.commit("Звіт", {ini()});
        ASSERT_TRUE(record);
        EXPECT_EQ(record->what, "Звіт");
        EXPECT_EQ(record->locks, QStringList({ini()}));
        EXPECT_EQ(record->steps.size(), 1u);
    }
    {
        Transaction tx;
        tx.erasesection(ini(), "b");
        tx.lose(dir.path("f/a"));
        EXPECT_FALSE(tx.commit("Звіт"));
    }
    {
        Transaction tx;
        tx.done([] {});
        EXPECT_FALSE(tx.commit("Звіт"));
    }
}

// An INI write kept by its changed parts only: the text before comes back
// from the text after, whatever the write did.
TEST(IniDelta, GivesTheTextBeforeFromTheTextAfter) {
    const QByteArray three =
        "[a]\r\nDescription=A\r\n[b]\r\nDescription=B\r\n[c]\r\nDescription=C\r\n";
    const std::vector<std::tuple<const char*, std::optional<QByteArray>, QByteArray>> rows = {
        {"a file made", std::nullopt, "[a]\r\nDescription=A\r\n"},
        {"sections appended", three, three + "[d]\r\nDescription=D\r\n[e]\r\nDescription=E\r\n"},
        {"the first section erased", three, three.mid(21)},
        {"a section in the middle erased", three, three.left(21) + three.mid(42)},
        {"renamed: erased, appended", three, three.mid(21) + "[n]\r\nDescription=A\r\n"},
        {"a value changed in place", three, QByteArray(three).replace("=B", "=Bee")},
        {"everything replaced", three, "[x]\r\n"},
    };
    for (const auto& [what, before, after] : rows) {
        SCOPED_TRACE(what);
        const operations::IniDelta delta = operations::IniDelta::of({true, before, after});
        EXPECT_EQ(delta.existed, before.has_value());
        EXPECT_EQ(delta.before(after), before.value_or(QByteArray()));
        EXPECT_EQ(delta.afterhash, operations::checksum(after));
        EXPECT_LT(delta.bytes(), 128 + 2 * three.size());
    }
    // A rename near the top of a large file keeps the erased section, not the rest.
    QByteArray big;
    for (int i = 0; i < 10000; ++i)
        big += "[d" + QByteArray::number(i) + "]\r\nDescription=D\r\n";
    const QByteArray renamed = big.mid(big.indexOf("[d1]")) + "[n]\r\nDescription=N\r\n";
    const operations::IniDelta delta = operations::IniDelta::of({true, big, renamed});
    EXPECT_EQ(delta.before(renamed), big);
    EXPECT_LT(delta.bytes(), 256);
}

} // namespace
