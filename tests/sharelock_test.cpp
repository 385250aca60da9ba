// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sharelock.h"

#include "platform/errors.h"
#include "platform/filelist.h"
#include "platform/fileops.h"
#include "platform/parallel.h"
#include "support/files.h"
#include "support/outcome.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testing_support::errorcode;
using testing_support::TempDir;

namespace {

// A process id that has ended.
qint64 deadpid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// The lock directory as an owner elsewhere would leave it.
void leavelock(TempDir& t, const QString& host, qint64 pid, const QString& token) {
    t.mkdir(sharelockname);
    t.write(QStringLiteral("%1/owner").arg(sharelockname),
            QStringLiteral("host=%1\npid=%2\ntoken=%3\ntaken=2001-02-03T04:05:06\n"
                           "refreshed=0000000000\n")
                .arg(host)
                .arg(pid)
                .arg(token)
                .toUtf8());
}

QDateTime longago() {
    return QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
}

// Restores the settings a test changes.
struct Settings {
    int stale = stalelimit(), wait = locktimeout();
    ~Settings() {
        setstalelimit(stale);
        setlocktimeout(wait);
        setsharehostname({});
    }
};

} // namespace

TEST(ShareLock, IsADirectoryWithItsOwnerWhileHeldAndNothingAfter) {
    TempDir t;
    t.write("DOC.INI", "x");
    {
        const auto lock = fileops().lockdir(t.path());
        EXPECT_EQ(t.entries(), QStringList({sharelockname, "DOC.INI"}));
        const QString record =
            QString::fromUtf8(t.read(QStringLiteral("%1/owner").arg(sharelockname)));
        EXPECT_TRUE(record.contains("host=" + sharehostname() + "\n"));
        EXPECT_TRUE(
            record.contains(QStringLiteral("pid=%1\n").arg(QCoreApplication::applicationPid())));
        EXPECT_TRUE(record.contains("token="));
        EXPECT_TRUE(record.contains("taken="));
        // Never a document of the folder.
        EXPECT_EQ(listfiles(t.path()), QStringList{"DOC.INI"});
        EXPECT_TRUE(sharelocktime(t.path()).has_value());
    }
    EXPECT_EQ(t.entries(), QStringList{"DOC.INI"});
    EXPECT_FALSE(sharelocktime(t.path()).has_value());
}

// Another workstation's live lock: waited for, then the usual lock error.
TEST(ShareLock, AnotherWorkstationsFreshLockIsWaitedForThenRefused) {
    Settings settings;
    TempDir t;
    leavelock(t, "elsewhere", 4711, "0123456789abcdef");
    setlocktimeout(150);
    EXPECT_EQ(errorcode([&] { fileops().lockdir(t.path()); }), 33);
    EXPECT_TRUE(QFile::exists(t.path(QStringLiteral("%1/owner").arg(sharelockname))));
}

// An owner gone: one of this host whose process ended at once, one of
// another host once its record is older than the stale limit by the
// server's clock (its modification time against a file written there now).
TEST(ShareLock, AnAbandonedLockIsBroken) {
    struct Case {
        const char* what;
        bool thishost, deadprocess, aged;
    };
    const Case cases[] = {
        {"this host, process ended", true, true, false},
        {"another host, record aged", false, false, true},
        {"this host, live process, record aged", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        TempDir t;
        const qint64 pid = c.deadprocess ? deadpid() : qint64(getppid());
        leavelock(t, c.thishost ? sharehostname() : QStringLiteral("elsewhere"), pid,
                  "0123456789abcdef");
        if (c.aged)
            testing_support::setmtime(t.path(QStringLiteral("%1/owner").arg(sharelockname)),
                                      longago());
        setlocktimeout(10000); // never reached: the break comes first
        {
            const auto lock = fileops().lockdir(t.path());
            const QByteArray record = t.read(QStringLiteral("%1/owner").arg(sharelockname));
            EXPECT_FALSE(record.contains("0123456789abcdef"));
        }
        EXPECT_EQ(t.entries(), QStringList());
    }
}

// The owner's waits refresh its record, so a lock held past the stale limit
// by a live process is never taken as abandoned.
TEST(ShareLock, ALiveOwnerKeepsItsLockPastTheStaleLimit) {
    Settings settings;
    TempDir t;
    setstalelimit(100);
    const auto held = ShareLock::take(t.path(), 1000);
    setsharehostname("elsewhere"); // the next taker plays another workstation
    EXPECT_EQ(errorcode([&] { ShareLock::take(t.path(), 600); }), 33);
    const QByteArray record = t.read(QStringLiteral("%1/owner").arg(sharelockname));
    EXPECT_FALSE(record.contains("refreshed=0000000000")) << record.constData();
}

// Many takers at once, each its own workstation as far as the lock knows:
// never two inside.
TEST(ShareLock, ExcludesEveryOtherTaker) {
    TempDir t;
    std::atomic<int> inside{0}, most{0}, failures{0};
    std::vector<QThread*> threads;
    for (int i = 0; i < 6; ++i) {
        threads.push_back(QThread::create([&] {
            for (int n = 0; n < 30; ++n) {
                try {
                    const auto lock = ShareLock::take(t.path(), 20000);
                    most = std::max(most.load(), ++inside);
                    QThread::usleep(200);
                    --inside;
                } catch (const IOError&) {
                    ++failures;
                }
            }
        }));
        threads.back()->start();
    }
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(most, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(t.entries(), QStringList());
}

// Deleting a folder removes the directory whose lock this process holds.
TEST(ShareLock, TheLockedDirectoryCanBeRemoved) {
    TempDir t;
    t.mkdir("fold");
    auto lock = fileops().lockdir(t.path("fold/"));
    ASSERT_NO_THROW(fileops().removedir(t.path("fold/")));
    lock.reset();
    EXPECT_EQ(t.entries(), QStringList());
    EXPECT_FALSE(dropsharelock(t.path("fold/")));
}

TEST(ShareLock, NamesAreRecognised) {
    EXPECT_TRUE(issharelock(".foldarium-lock"));
    EXPECT_TRUE(issharelock(".foldarium-lock-0123456789abcdef"));
    EXPECT_FALSE(issharelock("foldarium-lock"));
    EXPECT_FALSE(issharelock(".foldarium-locks"));
}
