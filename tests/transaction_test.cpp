// SPDX-License-Identifier: GPL-3.0-or-later
// The transaction of the operations: steps taken back last first, INI steps
// taken back by their old bytes only while the file holds what they wrote.
#include "operations/transaction.h"
#include "platform/errors.h"
#include "platform/fileops.h"
#include "platform/inifile.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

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

} // namespace
