// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
// Directory locks held by an operation: shared by the writes inside it on
// its own thread, waited for by every other thread, taken in one order.
#include "platform/errors.h"
#include "storage/dirlocks.h"
#include "storage/inifile.h"
#include "support/failingfileops.h"
#include "support/tempdir.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using Op = platform::FailingFileOps::Op;

// Checks directory locks as seen by the thread that holds them, by a second thread, and when one
// of several cannot be taken. The helper writes one key through TIniFile and returns the error's
// message, empty on success, so that a refused write can be compared as text. A hold lasts as long
// as its DirLocks object. No failure is set on ScopedFailingFileOps here: it counts the LockDir
// calls, which tells a shared lock from a new one.
QString writeerror(const QString& path) {
    try {
        platform::TIniFile(path).WriteString("s", "k", "v");
    } catch (const platform::Error& e) {
        return e.message();
    }
    return {};
}

TEST(DirLocks, TheHoldingThreadsWritesShareTheLockOthersWait) {
    TempDir tmp;
    tmp.mkdir("f");
    platform::ScopedFailingFileOps counting;
    {
        const platform::DirLocks locks = platform::lockdirs({tmp.path("f/")});
        EXPECT_TRUE(platform::holdslock(tmp.path("f")));
        EXPECT_EQ(writeerror(tmp.path("f/DOC.INI")), "") << "no wait for itself";
        // Still one call after the write: it joined the lock held above instead of taking its own.
        EXPECT_EQ(counting->calls(Op::LockDir), 1);
        EXPECT_TRUE(platform::holdslock(tmp.path("f/"))) << "a share leaves the hold";

        // Another thread is another holder: it waits, and gives up after the wait.
        const int before = platform::locktimeout();
        // Short, so the refused write does not hold up the test; the setting is shared by all
        // threads and is put back below.
        platform::setlocktimeout(200);
        QString other;
        QThread* thread = QThread::create([&] { other = writeerror(tmp.path("f/DOC.INI")); });
        thread->start();
        thread->wait();
        delete thread;
        platform::setlocktimeout(before);
        EXPECT_EQ(other, "Unable to write to " + tmp.path("f/DOC.INI"));
    }
    EXPECT_FALSE(platform::holdslock(tmp.path("f/")));
    EXPECT_EQ(tmp.readtext("f/DOC.INI"), "[s]\r\nk=v\r\n");
}

TEST(DirLocks, OneOrderEachDirectoryOnce) {
    TempDir tmp;
    tmp.mkdir("b");
    tmp.mkdir("a");
    ASSERT_TRUE(QFile::link(tmp.path("b"), tmp.path("link")));
    // Four names come down to two directories: the closing slash is made uniform and the link is
    // resolved to b. A fixed order keeps two operations that name the same folders in opposite
    // order from waiting for each other.
    EXPECT_EQ(
        platform::lockorder({tmp.path("b/"), tmp.path("a/"), tmp.path("b"), tmp.path("link/")}),
        QStringList({tmp.path("a/"), tmp.path("b/")}));
    platform::ScopedFailingFileOps counting;
    const platform::DirLocks locks =
        platform::lockdirs({tmp.path("b/"), tmp.path("link"), tmp.path("a")});
    EXPECT_EQ(counting->calls(Op::LockDir), 2);
}

TEST(DirLocks, AFailedLockLetsGoOfTheOthers) {
    TempDir tmp;
    tmp.mkdir("a");
    int failed = -1;
    int code = 0;
    try {
        // In lock order a/ comes first and is already held when zz-missing/ fails, so there is a
        // lock to let go of. The reported index counts in the caller's list: 0 for zz-missing/,
        // which is second in lock order.
        platform::lockdirs({tmp.path("zz-missing/"), tmp.path("a/")}, &failed);
    } catch (const platform::IOError& e) {
        code = e.code();
    }
    EXPECT_EQ(code, 3);
    EXPECT_EQ(failed, 0);
    EXPECT_FALSE(platform::holdslock(tmp.path("a/")));
}

} // namespace
