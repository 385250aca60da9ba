// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/sharelock.h"

#include "platform/errors.h"
#include "platform/parallel.h"
#include "storage/filelist.h"
#include "storage/fileops.h"
#include "storage/fileops_posix.h"
#include "storage/inifile.h"
#include "support/child.h"
#include "support/files.h"
#include "support/outcome.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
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

// The lock directory as an owner elsewhere would leave it; `boot` empty: a
// record of an older version, which named no boot.
void leavelock(TempDir& t, const QString& host, qint64 pid, const QString& token,
               const QString& boot = {}) {
    t.mkdir(sharelockname);
    t.write(QStringLiteral("%1/owner").arg(sharelockname),
            QStringLiteral("host=%1\n%4pid=%2\ntoken=%3\ntaken=2001-02-03T04:05:06\n"
                           "refreshed=0000000000\n")
                .arg(host)
                .arg(pid)
                .arg(token)
                .arg(boot.isEmpty() ? QString() : "boot=" + boot + "\n")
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
        setshareboot({});
        setsharefencing(true);
    }
};

// The message of the error `action` throws, empty when it throws none.
QString errormessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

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

// A record names this boot of this machine too: another machine of the same
// host name (a cloned image) whose process id is not running here keeps its
// lock; a record of this boot, or an older one naming no boot, whose process
// has ended is broken at once.
TEST(ShareLock, AProcessIdIsJudgedOnlyForARecordOfThisBoot) {
    struct Case {
        const char* what;
        QString boot;
        bool broken;
    };
    const Case cases[] = {
        {"this boot", shareboot(), true},
        {"an older record without a boot", {}, true},
        {"another machine of the same name", "0000-another-boot", false},
    };
    EXPECT_FALSE(shareboot().isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        TempDir t;
        leavelock(t, sharehostname(), deadpid(), "0123456789abcdef", c.boot);
        setlocktimeout(400);
        EXPECT_EQ(errorcode([&] { fileops().lockdir(t.path()); }), c.broken ? 0 : 33);
        EXPECT_EQ(t.entries(), c.broken ? QStringList() : QStringList{sharelockname});
    }
    Settings settings;
    TempDir t;
    {
        const auto lock = fileops().lockdir(t.path());
        EXPECT_TRUE(t.read(QStringLiteral("%1/owner").arg(sharelockname))
                        .contains("\nboot=" + shareboot().toLatin1() + "\n"));
    }
}

namespace {

// How a holder may lose its lock while it stands still.
enum class Loss { Broken, Removed, StoodStill };

void lose(TempDir& t, Loss loss) {
    switch (loss) {
    case Loss::Broken: // another workstation broke it and holds it now
        ASSERT_TRUE(QDir(t.path()).rename(sharelockname, ".foldarium-lock-0123456789abcdef"));
        removesharelockaside(t.path(".foldarium-lock-0123456789abcdef"));
        leavelock(t, "elsewhere", 4711, "fedcba9876543210");
        break;
    case Loss::Removed:
        removesharelockaside(t.path(sharelockname));
        break;
    case Loss::StoodStill: // longer than the stale limit, record untouched
        QThread::msleep(350);
        break;
    }
}

} // namespace

// Fencing: a holder that lost its lock meanwhile makes none of its final
// steps (the rename over a catalog file, naming a copy, removing a file or
// a directory): each fails with the lock error, its temporary gone, nothing
// changed. Without the check the late write replaces what the new owner has.
TEST(ShareLock, AHolderThatLostItsLockMakesNoFinalStep) {
    struct Step {
        const char* what;
        std::function<void(TempDir&)> run;
    };
    const Step steps[] = {
        {"replace DOC.INI", [](TempDir& t) { writeatomic(t.path("DOC.INI"), "late"); }},
        {"copy in",
         [](TempDir& t) { fileops().copynoreplace(t.path("src/a.txt"), t.path("a.txt")); }},
        {"remove a file", [](TempDir& t) { fileops().removefile(t.path("doc.txt")); }},
        {"remove a directory", [](TempDir& t) { fileops().removedir(t.path("sub")); }},
    };
    for (const bool notmpfile : {false, true})
        for (const Loss loss : {Loss::Broken, Loss::Removed, Loss::StoodStill})
            for (const Step& step : steps) {
                SCOPED_TRACE(QStringLiteral("%1, loss %2%3")
                                 .arg(step.what)
                                 .arg(int(loss))
                                 .arg(notmpfile ? ", no unnamed files" : "")
                                 .toStdString());
                Settings settings;
                setstalelimit(300);
                posix::setlacking(notmpfile ? unsigned(posix::LacksTmpFile) : 0u);
                TempDir t;
                t.write("DOC.INI", "theirs");
                t.write("doc.txt", "document");
                t.write("src/a.txt", "copied");
                t.mkdir("sub");
                const auto lock = ShareLock::take(t.path(), 1000);
                lose(t, loss);
                const auto before = testing_support::filetree(t.path());
                EXPECT_EQ(errorcode([&] { step.run(t); }), 33);
                EXPECT_EQ(testing_support::treediff(before, testing_support::filetree(t.path())),
                          QString());
                posix::setlacking(0);
            }
    // The same late write with the check left out replaces the new owner's file.
    Settings settings;
    setsharefencing(false);
    TempDir t;
    t.write("DOC.INI", "theirs");
    const auto lock = ShareLock::take(t.path(), 1000);
    lose(t, Loss::Broken);
    EXPECT_NO_THROW(writeatomic(t.path("DOC.INI"), "late"));
    EXPECT_EQ(t.read("DOC.INI"), "late");
}

// A holder that keeps its lock refreshed (a long copy does) keeps writing.
TEST(ShareLock, AHolderThatKeepsItsLockWritesPastTheStaleLimit) {
    Settings settings;
    setstalelimit(300);
    TempDir t;
    const auto lock = ShareLock::take(t.path(), 1000);
    for (int i = 0; i < 8; ++i) {
        QThread::msleep(60);
        refreshsharelocks();
        EXPECT_NO_THROW(writeatomic(t.path("DOC.INI"), QByteArray::number(i)));
    }
    EXPECT_EQ(t.read("DOC.INI"), "7");
}

// A wait in pause(), on the application's thread or off it, refreshes the
// owner record of every lock this process holds.
TEST(ShareLock, APauseRefreshesTheLocksHeld) {
    for (const bool applicationthread : {true, false}) {
        SCOPED_TRACE(applicationthread ? "application's thread" : "a worker thread");
        Settings settings;
        setstalelimit(400);
        TempDir t;
        const auto lock = ShareLock::take(t.path(), 1000);
        auto refreshes = [&] {
            const QByteArray record = t.read(".foldarium-lock/owner");
            const qsizetype at = record.indexOf("refreshed=");
            return at < 0 ? -1 : record.mid(at + 10, 10).toLongLong();
        };
        const qint64 before = refreshes();
        ASSERT_GE(before, 0);
        auto wait = [] {
            for (int i = 0; i < 4; ++i)
                pause(60);
        };
        if (applicationthread) {
            wait();
        } else {
            std::thread worker(wait);
            worker.join();
        }
        EXPECT_GT(refreshes(), before);
    }
}

// Something other than our lock directory in the lock's place is never
// followed, broken or removed: every write in the folder is refused with a
// message naming it, and nothing outside the folder changes.
TEST(ShareLock, AForeignThingInTheLocksPlaceIsNamedAndNeverFollowed) {
    struct Case {
        const char* what;
        std::function<void(TempDir&)> make;
    };
    const Case cases[] = {
        {"a link to a directory holding an owner",
         [](TempDir& t) {
             ASSERT_TRUE(QFile::link(t.path("outside"), t.path("fold/.foldarium-lock")));
         }},
        {"a link to a file",
         [](TempDir& t) {
             ASSERT_TRUE(QFile::link(t.path("outside/owner"), t.path("fold/.foldarium-lock")));
         }},
        {"a dangling link",
         [](TempDir& t) {
             ASSERT_TRUE(QFile::link(t.path("gone"), t.path("fold/.foldarium-lock")));
         }},
        {"a plain file", [](TempDir& t) { t.write("fold/.foldarium-lock", "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        setstalelimit(1); // were it judged, it would be stale at once
        TempDir t;
        t.write("outside/owner", "host=elsewhere\npid=1\ntoken=0123456789abcdef\n");
        t.write("fold/DOC.INI", "[a]\r\nk=1\r\n");
        c.make(t);
        const auto before = testing_support::filetree(t.path());
        const QString lock = t.path("fold/.foldarium-lock");
        for (int round = 0; round < 2; ++round) {
            const QString message =
                errormessage([&] { TIniFile(t.path("fold/DOC.INI")).WriteString("a", "k", "2"); });
            EXPECT_TRUE(message.endsWith(": " + lock)) << message.toStdString();
            EXPECT_TRUE(message.contains("посилання чи файл")) << message.toStdString();
        }
        EXPECT_EQ(testing_support::treediff(before, testing_support::filetree(t.path())),
                  QString());
    }
}

// A lock that another local user left behind (its process ended) is broken
// by any user who may write the folder: what the lock makes takes the
// folder's mode. One made the old way (0755, that user's) cannot be broken
// by another user, and the refusal names it.
TEST(ShareLock, AnotherUsersAbandonedLockIsBrokenOrNamed) {
    using namespace testing_support;
    const QString role = childrole();
    if (role == "leave") { // takes the lock and ends without letting go
        const auto lock = fileops().lockdir(childvalue(0));
        std::fflush(nullptr);
        _exit(0);
    }
    if (role == "write") {
        std::printf("%s\n", qPrintable(errormessage([&] {
                        TIniFile(childvalue(0) + "DOC.INI").WriteString("a", "k", "2");
                    })));
        return;
    }
    TempDir probe;
    probe.write("x", "x");
    if (QFileInfo(probe.path("x")).ownerId() != 0) GTEST_SKIP() << "needs root to be other users";
    auto as = [](int uid) {
        const QString id = QString::number(uid);
        return QStringList{"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    };
    for (const bool oldmode : {false, true}) {
        SCOPED_TRACE(oldmode ? "made 0755 by an older version" : "made as the folder");
        TempDir t;
        t.write("fold/DOC.INI", "[a]\r\nk=1\r\n");
        QFile::setPermissions(t.path(), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(t.path("fold"), QFileDevice::Permissions(0x7777));
        QFile::setPermissions(t.path("fold/DOC.INI"), QFileDevice::Permissions(0x6666));
        const ChildRun left = rerunthistest(as(65534), "leave", {t.path("fold/")});
        ASSERT_EQ(left.exitcode, 0) << left.output.toStdString();
        ASSERT_TRUE(t.exists("fold/.foldarium-lock/owner"));
        EXPECT_EQ(QFileInfo(t.path("fold/.foldarium-lock")).ownerId(), 65534u);
        if (oldmode)
            QFile::setPermissions(t.path("fold/.foldarium-lock"), QFileDevice::Permissions(0x7755));
        const ChildRun run = rerunthistest(as(65533), "write", {t.path("fold/")});
        EXPECT_EQ(run.exitcode, 0) << run.output.toStdString();
        if (oldmode) {
            EXPECT_TRUE(run.output.contains("заблоковано: " + t.path("fold/.foldarium-lock")))
                << run.output.toStdString();
            EXPECT_EQ(t.read("fold/DOC.INI"), "[a]\r\nk=1\r\n");
        } else {
            EXPECT_EQ(t.read("fold/DOC.INI"), "[a]\r\nk=2\r\n") << run.output.toStdString();
            EXPECT_EQ(t.entries("fold"), QStringList{"DOC.INI"});
        }
    }
}

// The server-clock probe is a directory made and removed: nothing stays;
// one a killed process left is removed by the next writer, as are the
// files an older version's probe left.
TEST(ShareLock, TheClockProbeLeavesNothing) {
    Settings settings;
    TempDir t;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(servernow(t.path()).has_value());
    EXPECT_EQ(t.entries(), QStringList());
    const QString killed = QStringLiteral(".foldarium-lock-clock-%1-%2-0123456789abcdef")
                               .arg(hosttag())
                               .arg(deadpid());
    t.mkdir(killed);
    t.write(
        QStringLiteral(".foldarium-clock.tmp-%1-%2-0123456789abcdef").arg(hosttag()).arg(deadpid()),
        "x");
    EXPECT_TRUE(isclockprobe(killed));
    EXPECT_TRUE(issharelock(killed)); // never a document or a folder's contents
    TIniFile(t.path("DOC.INI")).WriteString("a", "k", "1");
    EXPECT_EQ(t.entries(), QStringList{"DOC.INI"});
}

// Waiters line up by tickets beside the lock. A ticket whose waiter was
// killed holds the line only for a moment: the next writer removes it once
// the lock stays free, takes the lock and leaves no ticket of its own.
TEST(ShareLock, AKilledWaitersTicketIsPassedAndNoneIsLeft) {
    Settings settings;
    TempDir t;
    t.mkdir(QStringLiteral("%1-0000000001").arg(shareturnname));
    EXPECT_TRUE(issharelock(QStringLiteral("%1-0000000001").arg(shareturnname)));
    {
        const auto lock = ShareLock::take(t.path(), 10000);
        EXPECT_EQ(t.entries(), QStringList{sharelockname});
    }
    EXPECT_EQ(t.entries(), QStringList());
    // A writer's own clean-up leaves a live waiter's ticket alone.
    t.mkdir(QStringLiteral("%1-0000000007").arg(shareturnname));
    removeleftovers(t.path());
    EXPECT_EQ(t.entries(), QStringList{QStringLiteral("%1-0000000007").arg(shareturnname)});
}
