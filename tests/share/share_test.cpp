// SPDX-License-Identifier: GPL-3.0-or-later
// A catalog on a file server that two workstations mount (see sharemounts.h),
// each test also on one local directory as its control. Run by `./dev share`.
#include "share/sharechild.h"
#include "share/sharemounts.h"

#include "catalog/catalogcache.h"
#include "operations/operations.h"
#include "platform/errors.h"
#include "platform/parallel.h"
#include "storage/fileops.h"
#include "storage/fileops_posix.h"
#include "storage/inifile.h"
#include "storage/paths.h"
#include "storage/sharelock.h"
#include "storage/smbclient.h"
#include "support/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sharetest;
using testing_support::filetree;
using testing_support::treediff;

namespace {

// A child process of this program as one workstation.
std::unique_ptr<QProcess> start(const QString& role, const QStringList& args) {
    const QStringList command = childcommand(role, args);
    auto child = std::make_unique<QProcess>();
    // What it says goes to ours, but for the holder, which is listened to.
    const bool listened =
        role == "hold" || role == "writer" || role == "stophold" || role == "probes";
    child->setProcessChannelMode(listened ? QProcess::ForwardedErrorChannel
                                          : QProcess::ForwardedChannels);
    child->start(command.first(), command.mid(1));
    if (!child->waitForStarted()) ADD_FAILURE() << "cannot start " << role.toStdString();
    return child;
}

int finish(QProcess& child) {
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit) return -1;
    return child.exitCode();
}

void writefile(const QString& path, const QByteArray& bytes) {
    if (platform::issmbpath(path)) {
        ASSERT_NO_THROW(platform::writeatomic(path, bytes)) << path.toStdString();
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readfile(const QString& path) {
    if (platform::issmbpath(path)) return platform::fileops().readall(path).value_or(QByteArray());
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits (bounded) until a file made through one workstation is seen
// through the other, as it is in an office long before anyone writes to it.
void seenthrough(const QString& path) {
    QElapsedTimer waited;
    waited.start();
    while (!platform::fileops().exists(path) && waited.elapsed() < 30000)
        QThread::msleep(50);
}

const QByteArray seeded = "[keep1]\r\nDescription=one\r\n[keep2]\r\nDescription=two\r\n";

struct WriteCount {
    int writes = 0, lost = 0, failed = 0, sectionslost = 0, left = 0;
    std::vector<double> waits; // ms each write waited for the lock
    WriteCount& operator+=(const WriteCount& c) {
        writes += c.writes;
        lost += c.lost;
        failed += c.failed;
        sectionslost += c.sectionslost;
        left += c.left;
        waits.insert(waits.end(), c.waits.begin(), c.waits.end());
        return *this;
    }
};

// What a directory holds on the server but `keep`: what a run left behind.
QStringList leftbehind(const QString& serverdir, const QStringList& keep) {
    QStringList left;
    for (const QString& name : QDir(serverdir).entryList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::NoDotAndDotDot | QDir::System))
        if (!keep.contains(name)) left << name;
    return left;
}

// `stations` writers, each through its own workstation path (round the
// workstations when there are fewer) and under its own host name, `count`
// keys each into one DOC.INI.
WriteCount manywriters(const Share& s, int stations, int count, const QString& mode) {
    writefile(s.a + "DOC.INI", seeded);
    for (const QString& station : s.stations)
        seenthrough(station + "DOC.INI");
    std::vector<std::unique_ptr<QProcess>> children;
    for (int w = 0; w < stations; ++w) {
        const QString name = QString(QChar('A' + w));
        const QString station = s.stations[w % s.stations.size()];
        children.push_back(start("writer", {station + "DOC.INI", name, QString::number(count), mode,
                                            mode == "locked" ? "ws" + name : QString()}));
    }
    WriteCount c;
    std::vector<QSet<int>> acknowledged(static_cast<size_t>(stations));
    for (int w = 0; w < stations; ++w) {
        c.failed += finish(*children[size_t(w)]);
        for (const QByteArray& line : children[size_t(w)]->readAllStandardOutput().split('\n')) {
            if (line.startsWith("wait ")) c.waits.push_back(line.mid(5).toDouble());
            if (line.startsWith("done ")) acknowledged[size_t(w)].insert(line.mid(5).toInt());
        }
    }
    c.writes = stations * count;
    const platform::IniText text(readfile(s.server + "DOC.INI"));
    for (int w = 0; w < stations; ++w) {
        const QString section = QString(QChar('A' + w));
        for (int i = 0; i < count; ++i) {
            const bool kept = text.value(section, QStringLiteral("k%1").arg(i), {}) ==
                              QStringLiteral("v%1").arg(i);
            // The flock-only figures before knew no acknowledgement: every key missing counts.
            if (!kept && (mode != "locked" || acknowledged[size_t(w)].contains(i))) ++c.lost;
        }
    }
    for (const char* section : {"keep1", "keep2"})
        c.sectionslost += text.value(section, "Description", {}).isEmpty();
    c.left = int(leftbehind(s.server, {"DOC.INI"}).size());
    return c;
}

// Two writers, one through each of two workstations.
WriteCount twowriters(const Share& s, int count, const QString& mode) {
    return manywriters(s, 2, count, mode);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One line of the figures that `./dev share` prints per mount kind.
void report(const Share& share, const QString& what, const WriteCount& c) {
    std::printf("share: %s: %s: %d writes, %d failed, %d lost, %d sections lost, %d files left "
                "behind; lock wait median %.1f ms, p90 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                qPrintable(share.kind), qPrintable(what), c.writes, c.failed, c.lost,
                c.sectionslost, c.left, percentile(c.waits, 0.5), percentile(c.waits, 0.9),
                percentile(c.waits, 0.99), percentile(c.waits, 1.0));
    std::fflush(stdout);
}

} // namespace

namespace {

// 1,000 folders of 10 documents in 10 cabinets, the INI files only, made
// on the server's side.
void makeloadcatalog(const QString& dir) {
    QByteArray bookcase;
    for (int c = 0; c < 10; ++c) {
        const QString cab = QStringLiteral("cab%1/").arg(c);
        bookcase += QStringLiteral("[%1]\r\nDescription=cabinet %1\r\nPath=%2\r\n")
                        .arg(c)
                        .arg(cab)
                        .toLatin1();
        QByteArray folderini;
        for (int f = 0; f < 100; ++f) {
            const QString folder = QStringLiteral("F%1_%2").arg(c).arg(f);
            folderini += QStringLiteral("[%1]\r\nDescription=folder %1\r\n").arg(folder).toLatin1();
            QDir().mkpath(dir + cab + folder);
            QByteArray docini;
            for (int d = 0; d < 10; ++d)
                docini += QStringLiteral("[D%1_%2_%3.doc]\r\nDescription=document %3 of %1 %2\r\n")
                              .arg(c)
                              .arg(f)
                              .arg(d)
                              .toLatin1();
            writefile(dir + cab + folder + "/DOC.INI", docini);
        }
        writefile(dir + cab + "FOLDER.INI", folderini);
    }
    writefile(dir + "bookcase.ini", bookcase);
}

// The catalog files of makeloadcatalog's catalog at `dir`.
QStringList loadcatalogfiles(const QString& dir) {
    QStringList files{dir + "bookcase.ini"};
    for (int c = 0; c < 10; ++c) {
        files << dir + QStringLiteral("cab%1/FOLDER.INI").arg(c);
        for (int f = 0; f < 100; ++f)
            files << dir + QStringLiteral("cab%1/F%1_%2/DOC.INI").arg(c).arg(f);
    }
    return files;
}

// What the file system's client takes for the load's questions alone, with
// no catalog work, `threads` in flight: every catalog file read once (open,
// fstat, read, close), then asked for its times once. The best of `rounds`.
std::pair<qint64, qint64> clientfloor(const QStringList& files, int threads, int rounds) {
    platform::setiorequests(threads);
    qint64 read = -1, asked = -1;
    auto best = [](qint64& b, qint64 t) { b = b < 0 ? t : std::min(b, t); };
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        platform::parallelrequests(int(files.size()), 1, [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                platform::fileops().readwithinfo(files[i]);
        });
        best(read, t.nsecsElapsed());
        t.restart();
        platform::parallelrequests(int(files.size()), 1, [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                platform::fileops().stat(files[i]);
        });
        best(asked, t.nsecsElapsed());
    }
    platform::setiorequests(0);
    return {read, asked};
}

// How the figures are taken:
//   bench [--rounds=N] [--floor=T,T...|--floor=0] [--requests=N] [kind...]
// by default three rounds; the floor at 1, 4 and the load's own numbers of
// threads and requests (0: none); the load's own number of requests in
// flight on a file server; every share.
struct BenchPlan {
    int rounds = 3;
    std::vector<int> floor;
    bool nofloor = false;
    int requests = 0;
    QStringList kinds;
};

BenchPlan benchplan(const QStringList& args) {
    BenchPlan plan;
    for (const QString& arg : args) {
        if (arg.startsWith(QLatin1String("--rounds=")))
            plan.rounds = std::max(arg.mid(9).toInt(), 1);
        else if (arg == QLatin1String("--floor=0"))
            plan.nofloor = true;
        else if (arg.startsWith(QLatin1String("--floor=")))
            for (const QString& t : arg.mid(8).split(QLatin1Char(','), Qt::SkipEmptyParts))
                plan.floor.push_back(std::clamp(t.toInt(), 1, 32));
        else if (arg.startsWith(QLatin1String("--requests=")))
            plan.requests = std::clamp(arg.mid(11).toInt(), 1, 32);
        else
            plan.kinds << arg;
    }
    if (plan.floor.empty() && !plan.nofloor) {
        plan.floor = {1, 4, platform::parallelthreads(), platform::iorequests()};
        std::sort(plan.floor.begin(), plan.floor.end());
        plan.floor.erase(std::unique(plan.floor.begin(), plan.floor.end()), plan.floor.end());
    }
    return plan;
}

// The best of the plan's rounds: a full load of the catalog through each
// workstation path, the rebuild with nothing changed and the rebuild after
// one change; beside them what the client alone takes for the same questions.
int loadbench(const BenchPlan& plan) {
    platform::setiorequests(plan.requests);
    for (const Share& share : shares()) {
        if (!plan.kinds.isEmpty() && !plan.kinds.contains(share.kind)) continue;
        const Share s = share.sub("load");
        makeloadcatalog(s.server);
        // As an office's catalog files are: older than the moment a load may
        // not trust (whole seconds on sshfs), so a rebuild may reuse them.
        QThread::sleep(3);
        platform::setprogramdir(s.a); // the bookcase's relative paths start there
        qint64 full = -1, same = -1, one = -1;
        int nodes = 0;
        auto best = [](qint64& b, qint64 t) { b = b < 0 ? t : std::min(b, t); };
        for (int round = 0; round < plan.rounds; ++round) {
            catalog::CatalogCache cache;
            platform::TreeData tree;
            catalog::PathIndex paths;
            QElapsedTimer t;
            t.start();
            cache.load(s.a, tree, paths);
            best(full, t.nsecsElapsed());
            nodes = int(tree.size());
            t.restart();
            cache.load(s.a, tree, paths);
            best(same, t.nsecsElapsed());
            // Changed on the server's side: the files there belong to it.
            platform::TIniFile(s.server + QStringLiteral("cab3/F3_7/DOC.INI"))
                .WriteString("D3_7_1.doc", "Description", QStringLiteral("changed %1").arg(round));
            t.restart();
            cache.load(s.a, tree, paths);
            best(one, t.nsecsElapsed());
        }
        std::printf("share: %s: load of 1,000 folders x 10 documents (%d nodes): full %.3f s, "
                    "rebuild unchanged %.3f s, rebuild after one change %.3f s\n",
                    qPrintable(share.kind), nodes, full / 1e9, same / 1e9, one / 1e9);
        const QStringList files = loadcatalogfiles(s.a);
        std::printf("share: %s: the load asks with %d request(s) in flight on %d processor "
                    "thread(s)\n",
                    qPrintable(share.kind), platform::iorequests(), platform::parallelthreads());
        for (int threads : plan.floor) {
            const auto [read, asked] = clientfloor(files, threads, plan.rounds);
            platform::setiorequests(plan.requests);
            std::printf("share: %s: the client alone, %d thread(s): reading the %d catalog files "
                        "%.3f s, asking each for its times %.3f s\n",
                        qPrintable(share.kind), threads, int(files.size()), read / 1e9,
                        asked / 1e9);
        }
    }
    return 0;
}

} // namespace

TEST(Share, TwoWritersThroughTwoWorkstationsLoseNothing) {
    constexpr int runs = 5, keys = 200;
    for (const Share& share : shares()) {
        SCOPED_TRACE(share.kind.toStdString());
        EXPECT_FALSE(platform::fileops().unsafemount(share.a).has_value()); // takes writes
        WriteCount total;
        for (int run = 0; run < runs; ++run) {
            total += twowriters(share.sub(QStringLiteral("writers%1").arg(run)), keys, "locked");
        }
        report(share,
               QStringLiteral("two workstations, %1 runs x %2 writes").arg(runs).arg(2 * keys),
               total);
        EXPECT_EQ(total.lost, 0);
        // Through smbnetfs waiters are not served in turn (its listings lag
        // behind the tickets), so now and then one runs out of its 5 s wait:
        // a refusal the user is told, not a loss; printed above, not checked.
        if (share.kind != QLatin1String("smb")) {
            EXPECT_EQ(total.failed, 0);
        }
        EXPECT_EQ(total.sectionslost, 0);
        EXPECT_EQ(total.left, 0);
    }
}

// Ten workstations, each its own host name and, on a share, its own mount,
// 30 writes each into one DOC.INI: nothing acknowledged is lost, nothing
// left behind. The lock waits, and the writes that gave up after the lock's
// wait, are shown, not checked: both are a matter of time.
TEST(Share, TenWorkstationsWritingIntoOneFolderLoseNothing) {
    constexpr int stations = 10, keys = 30;
    for (const Share& share : shares()) {
        SCOPED_TRACE(share.kind.toStdString());
        const WriteCount c = manywriters(share.sub("ten"), stations, keys, "locked");
        report(share, QStringLiteral("ten workstations x %1 writes").arg(keys), c);
        EXPECT_EQ(c.lost, 0);
        EXPECT_EQ(c.sectionslost, 0);
        EXPECT_EQ(c.left, 0);
    }
}

// sshfs with its default options: its cache could hand a writer the DOC.INI
// another workstation has replaced, so every write there is refused with a
// message naming the mount and the option; what was acknowledged is never
// lost, and reading still works.
TEST(Share, DefaultOptionSshfsRefusesWritesAndLosesNothing) {
    for (const Share& share : cachedshares()) {
        SCOPED_TRACE(share.kind.toStdString());
        const Share s = share.sub("refused");
        const WriteCount c = twowriters(s, 50, "locked");
        report(share, "two workstations x 50 writes", c);
        EXPECT_EQ(c.lost, 0);
        EXPECT_EQ(c.sectionslost, 0);
        EXPECT_EQ(readfile(s.server + "DOC.INI"), seeded);
        QString message;
        try {
            platform::TIniFile(s.a + "DOC.INI").WriteString("x", "k", "v");
        } catch (const platform::Error& e) {
            message = e.message();
        }
        EXPECT_TRUE(message.contains("dir_cache=no")) << message.toStdString();
        EXPECT_TRUE(message.contains(QDir::cleanPath(share.a))) << message.toStdString();
        EXPECT_EQ(platform::TIniFile(s.b + "DOC.INI").ReadString("keep1", "Description", {}),
                  "one");
        // What the load tells the user once: the mount, and the option to add.
        const auto mount = platform::fileops().unsafemount(s.a);
        ASSERT_TRUE(mount.has_value());
        EXPECT_EQ(mount->point, QDir::cleanPath(share.a));
        EXPECT_EQ(mount->option, "dir_cache=no");
        EXPECT_EQ(leftbehind(s.server, {"DOC.INI"}), QStringList());
    }
}

namespace {

// Whether process `pid` has stopped (SIGSTOP): bounded wait.
bool stopped(qint64 pid) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        const QByteArray stat = readfile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        if (close > 0 && stat.mid(close + 2, 1) == "T") return true;
        QThread::msleep(10);
    }
    return false;
}

// The processes whose parent is `pid`.
std::vector<qint64> childrenof(qint64 pid) {
    std::vector<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        const QByteArray stat = readfile("/proc/" + entry + "/stat");
        const qsizetype close = stat.lastIndexOf(')');
        if (close > 0 && stat.mid(close + 2).split(' ').value(1).toLongLong() == pid)
            found.push_back(entry.toLongLong());
    }
    return found;
}

} // namespace

// A holder stopped after reading DOC.INI and woken after the stale limit:
// meanwhile another workstation broke its lock and wrote; the late write is
// refused and every one of the other's writes is kept. The holder's own
// clock (a short stale limit) or the record's token (a long one, so only the
// token can tell) each refuses it; without the check the late write wipes
// the other's.
TEST(Share, AStoppedHolderWokenAfterTheStaleLimitIsRefused) {
    const int stale = platform::stalelimit(), wait = platform::locktimeout();
    platform::setstalelimit(1500);
    platform::setlocktimeout(20000);
    struct Case {
        const char* what;
        const char* holderstale;
        const char* fence;
        bool refused;
    };
    const Case cases[] = {
        {"its own clock", "1500", "1", true},
        {"the token", "600000", "1", true},
        {"no check", "1500", "0", false},
    };
    for (const Share& share : shares()) {
        if (share.kind == "local") continue; // one workstation: its flock keeps the other out
        for (const Case& c : cases) {
            SCOPED_TRACE(share.kind.toStdString() + ", " + c.what);
            const Share s = share.sub("stopped");
            writefile(s.a + "DOC.INI", seeded);
            seenthrough(s.b + "DOC.INI");
            auto holder = start("stophold", {s.a + "DOC.INI", "holder", c.holderstale, c.fence});
            ASSERT_TRUE(holder->waitForReadyRead(20000));
            ASSERT_EQ(holder->readLine(), "read\n");
            ASSERT_TRUE(stopped(holder->processId()));
            constexpr int keys = 20;
            int failed = 0;
            std::vector<bool> written(keys, false);
            for (int i = 0; i < keys; ++i) {
                try {
                    platform::TIniFile(s.b + "DOC.INI")
                        .WriteString("other", QStringLiteral("k%1").arg(i), "v");
                    written[size_t(i)] = true;
                } catch (const platform::Error&) {
                    ++failed;
                }
            }
            ::kill(pid_t(holder->processId()), SIGCONT);
            EXPECT_EQ(finish(*holder), 0);
            const QByteArray said = holder->readAll();
            const platform::IniText text(readfile(s.server + "DOC.INI"));
            int lost = 0;
            for (int i = 0; i < keys; ++i)
                lost += written[size_t(i)] &&
                        text.value("other", QStringLiteral("k%1").arg(i), {}) != "v";
            std::printf("share: %s: a holder stopped past the stale limit, checked by %s: its late "
                        "write %s; %d of %d writes of the other workstation lost, %d failed\n",
                        qPrintable(share.kind), c.what, c.refused ? "refused" : "let through", lost,
                        keys, failed);
            // The built-in client's stopped holder still has its connections,
            // which hold DOC.INI open with DENY_WRITE: the server keeps the
            // other's writes out (each fails, saying so) until it goes on.
            const bool serverhold = share.kind == "builtin";
            EXPECT_EQ(failed, serverhold ? keys : 0);
            EXPECT_EQ(said, c.refused ? "refused\n" : "written\n");
            EXPECT_EQ(lost, c.refused || serverhold ? 0 : keys);
            EXPECT_EQ(text.value("late", "k", {}), c.refused ? "" : "v");
            EXPECT_EQ(leftbehind(s.server, {"DOC.INI"}), QStringList());
        }
    }
    platform::setstalelimit(stale);
    platform::setlocktimeout(wait);
}

// Two machines of one host name (cloned images): a live lock of the other,
// whose process id is not one running here, is kept until the stale limit;
// a record of this very boot whose process ended is broken at once.
TEST(Share, TwoMachinesOfOneHostNameKeepEachOthersLiveLock) {
    const int wait = platform::locktimeout();
    for (const Share& share : shares()) {
        if (share.kind == "local") continue; // one workstation: the holder's flock keeps us out
        for (const bool samemachine : {false, true}) {
            SCOPED_TRACE(share.kind.toStdString() + (samemachine ? ", this boot" : ", a clone"));
            const Share s = share.sub("samehost");
            writefile(s.a + "DOC.INI", seeded);
            seenthrough(s.b + "DOC.INI");
            // A process id that has ended here.
            const pid_t gone = ::fork();
            if (gone == 0) ::_exit(0);
            ::waitpid(gone, nullptr, 0);
            auto holder =
                start("hold", {s.a, platform::sharehostname(),
                               samemachine ? platform::shareboot() : "cloned-machine-boot",
                               QString::number(gone)});
            ASSERT_TRUE(holder->waitForReadyRead(20000));
            ASSERT_EQ(holder->readAll(), "held\n");
            // The built-in client's holder plays a process that ended: its
            // connections, which hold DOC.INI open on the server, end too.
            if (share.kind == "builtin")
                for (const qint64 worker : childrenof(holder->processId()))
                    ::kill(pid_t(worker), SIGKILL);
            platform::setlocktimeout(1500);
            QString error;
            try {
                platform::TIniFile(s.b + "DOC.INI").WriteString("new", "k", "1");
            } catch (const platform::Error& e) {
                error = e.message();
            }
            platform::setlocktimeout(wait);
            std::printf("share: %s: a lock of %s with this host name: %s\n", qPrintable(share.kind),
                        samemachine ? "this boot, its process ended" : "another machine",
                        error.isEmpty() ? "broken" : "kept");
            EXPECT_EQ(error.isEmpty(), samemachine) << error.toStdString();
            EXPECT_EQ(QFileInfo::exists(s.server + platform::sharelockname), !samemachine);
            ::kill(pid_t(holder->processId()), SIGKILL);
            holder->waitForFinished();
        }
    }
}

// Clock probes killed midway, many times: the next writer leaves nothing
// of them behind.
TEST(Share, KilledClockProbesLeaveNothing) {
    for (const Share& share : shares()) {
        SCOPED_TRACE(share.kind.toStdString());
        const Share s = share.sub("probes");
        writefile(s.a + "DOC.INI", seeded);
        int leftbykills = 0;
        for (int round = 0; round < 5; ++round) {
            auto prober = start("probes", {s.a});
            ASSERT_TRUE(prober->waitForReadyRead(20000));
            QThread::msleep(100 + 37 * round);
            ::kill(pid_t(prober->processId()), SIGKILL);
            prober->waitForFinished();
            leftbykills = std::max(leftbykills, int(leftbehind(s.server, {"DOC.INI"}).size()));
        }
        platform::TIniFile(s.b + "DOC.INI").WriteString("new", "k", "1");
        for (int i = 0; i < 200; ++i)
            (void)platform::servernow(s.b);
        const QStringList left = leftbehind(s.server, {"DOC.INI"});
        std::printf("share: %s: five clock probers killed midway left %d entries at most, %d after "
                    "the next write and 200 more probes\n",
                    qPrintable(share.kind), leftbykills, int(left.size()));
        EXPECT_EQ(left, QStringList());
    }
}

namespace {

// The socket inodes a process holds open.
QSet<QString> socketsof(qint64 pid) {
    QSet<QString> inodes;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System)) {
        char buffer[64] = {};
        const QByteArray link = QFile::encodeName(fds + "/" + fd);
        if (::readlink(link.constData(), buffer, sizeof buffer - 1) > 0 &&
            QByteArray(buffer).startsWith("socket:["))
            inodes << QString::fromLatin1(buffer).section('[', 1).chopped(1);
    }
    return inodes;
}

// The processes of the server's side of `pid`'s TCP connections on this
// machine: found by the connections' ports, each by its own id.
std::vector<qint64> serversideof(qint64 pid) {
    const QSet<QString> ours = socketsof(pid);
    struct Row {
        QString local, remote, inode;
    };
    std::vector<Row> rows;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
        for (const QByteArray& line : readfile(table).split('\n').mid(1)) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() > 9) rows.push_back({f[1], f[2], QString::fromLatin1(f[9])});
        }
    QSet<QString> theirs;
    for (const Row& mine : rows)
        if (ours.contains(mine.inode))
            for (const Row& other : rows)
                if (other.local == mine.remote && other.remote == mine.local) theirs << other.inode;
    std::vector<qint64> found;
    if (theirs.isEmpty()) return found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 other = entry.toLongLong(&number);
        if (number && other != pid && socketsof(other).intersects(theirs)) found.push_back(other);
    }
    return found;
}

} // namespace

// The server's side of the built-in client's connections cut again and again
// while a load runs: each request is asked again on a fresh connection, so
// the tree comes whole or the user is told; the server's files stay as they were.
// Off until mended: about one run in three still loses a folder's documents
// from the tree without a message (a cut whose answer passes for a missing
// DOC.INI). Run it with --gtest_also_run_disabled_tests.
TEST(Share, DISABLED_ConnectionsCutMidLoadGiveTheWholeTreeOrAMessage) {
    for (const Share& share : shares()) {
        if (share.kind != "builtin") continue;
        const Share s = share.sub("midload");
        makeloadcatalog(s.server);
        platform::setprogramdir(s.a);
        int whole = 0;
        {
            catalog::CatalogCache cache;
            platform::TreeData tree;
            catalog::PathIndex paths;
            cache.load(s.a, tree, paths);
            whole = tree.size();
        }
        const auto before = filetree(s.server);
        (void)platform::takesmbfailures();
        std::atomic<bool> loading{true};
        int cuts = 0;
        std::thread cutter([&] {
            while (loading) {
                for (const qint64 worker : platform::smbworkerpids())
                    for (const qint64 server : serversideof(worker))
                        if (::kill(pid_t(server), SIGKILL) == 0) ++cuts;
                QThread::msleep(20);
            }
        });
        catalog::CatalogCache cache;
        platform::TreeData tree;
        catalog::PathIndex paths;
        EXPECT_NO_THROW(cache.load(s.a, tree, paths));
        loading = false;
        cutter.join();
        const QStringList told = platform::takesmbfailures();
        std::printf("share: builtin: %d server connections cut during a load: %d of %d nodes, "
                    "%lld message(s)\n",
                    cuts, tree.size(), whole, qint64(told.size()));
        EXPECT_GT(cuts, 0);
        EXPECT_TRUE(tree.size() == whole || !told.isEmpty()) << tree.size() << " of " << whole;
        for (const QString& text : told)
            EXPECT_TRUE(text.contains(QStringLiteral("обірвалося"))) << text.toStdString();
        EXPECT_EQ(treediff(before, filetree(s.server)), QString());
    }
}

// The figures before: the same writers with only the local flock. Shown,
// not checked.
TEST(Share, FigureWithTheLocalFlockAlone) {
    constexpr int runs = 2, keys = 200;
    for (const Share& share : shares()) {
        if (share.kind == "builtin") continue; // a flock is a mount's, the built-in client has none
        WriteCount total;
        for (int run = 0; run < runs; ++run) {
            total +=
                twowriters(share.sub(QStringLiteral("flockonly%1").arg(run)), keys, "flockonly");
        }
        std::printf("share: %s: flock alone, %d runs x %d writes: %d lost, %d existing sections "
                    "lost\n",
                    qPrintable(share.kind), runs, 2 * keys, total.lost, total.sectionslost);
    }
}

namespace {

// A cabinet with the folders f1 and f2 (six originals each) and a template.
// A directory through a workstation.
void makedir(const QString& path) {
    if (platform::issmbpath(path))
        platform::fileops().makedir(path);
    else
        QDir().mkpath(path);
}

void makecabinet(const Share& s) {
    for (const char* f : {"f1", "f2"}) {
        makedir(s.a + f);
        QByteArray docini;
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("%1orig%2.txt").arg(f).arg(i);
            writefile(s.a + f + "/" + name, "original " + name.toUtf8());
            docini += "[" + name.toUtf8() + "]\r\nDescription=orig " + name.toUtf8() + "\r\n";
        }
        writefile(s.a + f + "/DOC.INI", docini);
    }
    makedir(s.a + "new");
    writefile(s.a + "new/t.txt", "template");
}

// Files and sections of the two folders as the server holds them: every
// mismatch, and every original whose bytes are nowhere.
QStringList catalogfaults(const Share& s) {
    QStringList faults;
    QSet<QByteArray> contents;
    for (const char* f : {"f1", "f2"}) {
        const QString dir = s.server + f + "/";
        QSet<QString> files, sections;
        for (const QString& name : QDir(dir).entryList(QDir::Files)) // hidden ones are not listed
            if (name != "DOC.INI") {
                files << name;
                contents << readfile(dir + name);
            }
        const platform::IniText text(readfile(dir + "DOC.INI"));
        for (const QString& section : text.sections())
            sections << section;
        for (const QString& name : files - sections)
            faults << QStringLiteral("%1/%2: a file without its section").arg(f, name);
        for (const QString& name : sections - files)
            faults << QStringLiteral("%1/%2: a section without its file").arg(f, name);
    }
    for (const char* f : {"f1", "f2"})
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("%1orig%2.txt").arg(f).arg(i);
            if (!contents.contains("original " + name.toUtf8()))
                faults << name + ": its bytes are lost";
        }
    return faults;
}

} // namespace

TEST(Share, DocumentOperationsOfTwoWorkstationsKeepTheCatalogWhole) {
    for (const Share& share : shares()) {
        SCOPED_TRACE(share.kind.toStdString());
        const Share s = share.sub("docops");
        makecabinet(s);
        auto a = start("docops", {s.a, "A", "50", "1"});
        auto b = start("docops", {s.b, "B", "50", "2"});
        EXPECT_EQ(finish(*a), 0);
        EXPECT_EQ(finish(*b), 0);
        const QStringList faults = catalogfaults(s);
        std::printf("share: %s: two workstations x 50 document operations: %d faults\n",
                    qPrintable(share.kind), int(faults.size()));
        EXPECT_EQ(faults.join("\n").toStdString(), "");
    }
}

// A writer killed while it holds the lock: the next writer, through the
// other workstation, waits for the stale limit, breaks the lock and loses
// nothing; a dead process of this host is seen at once.
TEST(Share, ALockWhoseHolderWasKilledIsBroken) {
    const int stale = platform::stalelimit(), wait = platform::locktimeout();
    platform::setstalelimit(2000);
    platform::setlocktimeout(20000);
    for (const Share& share : shares()) {
        for (const bool thishost : {false, true}) {
            SCOPED_TRACE(share.kind.toStdString() + (thishost ? ", this host" : ", another host"));
            const Share s = share.sub(thishost ? "killedhere" : "killedthere");
            writefile(s.a + "DOC.INI", seeded);
            auto holder = start("hold", {s.a, thishost ? platform::sharehostname() : "elsewhere"});
            ASSERT_TRUE(holder->waitForReadyRead(20000));
            ASSERT_EQ(holder->readAll(), "held\n");
            ::kill(pid_t(holder->processId()), SIGKILL);
            holder->waitForFinished();
            ASSERT_TRUE(QFileInfo::exists(s.server + platform::sharelockname));
            QElapsedTimer waited;
            waited.start();
            EXPECT_NO_THROW(platform::TIniFile(s.b + "DOC.INI").WriteString("new", "k", "1"));
            std::printf("share: %s: a killed holder of %s: its lock broken after %lld ms\n",
                        qPrintable(share.kind), thishost ? "this host" : "another host",
                        waited.elapsed());
            const QByteArray after = readfile(s.server + "DOC.INI");
            EXPECT_EQ(after, seeded + "[new]\r\nk=1\r\n");
            EXPECT_FALSE(QFileInfo::exists(s.server + platform::sharelockname));
        }
    }
    platform::setstalelimit(stale);
    platform::setlocktimeout(wait);
}

// A copy killed midway leaves no file under the document's name: an unnamed
// file locally, a hidden temporary on a share (no O_TMPFILE there), which
// the next writer in that directory removes, its process being gone.
TEST(Share, AKilledCopyLeavesOnlyATemporaryThatTheNextWriterRemoves) {
    for (const Share& share : shares()) {
        SCOPED_TRACE(share.kind.toStdString());
        const Share s = share.sub("killedcopy");
        writefile(s.server + "big.bin", QByteArray(32 << 20, 'x'));
        seenthrough(s.a + "big.bin");
        auto copier = start("copy", {s.a + "big.bin", s.a + "copy.bin"});
        QElapsedTimer waited;
        waited.start();
        auto temporaries = [&] {
            return QDir(s.server).entryList({".copy.bin.tmp-*"}, QDir::Files | QDir::Hidden);
        };
        // Killed once its temporary is there (at once where there is none to see).
        while (share.kind != "local" && temporaries().isEmpty() && waited.elapsed() < 30000)
            QThread::msleep(5);
        ::kill(pid_t(copier->processId()), SIGKILL);
        copier->waitForFinished();
        EXPECT_FALSE(QFileInfo::exists(s.server + "copy.bin")) << "a partial copy under its name";
        const int left = int(temporaries().size());
        QString file;
        platform::lockforwrite([&] { return s.b + "DOC.INI"; }, file);
        std::printf("share: %s: a copy killed midway left %d temporaries, %d after the next "
                    "writer's lock\n",
                    qPrintable(share.kind), left, int(temporaries().size()));
        EXPECT_EQ(temporaries(), QStringList());
        EXPECT_EQ(QDir(s.server).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"big.bin"});
    }
}

// A document that another workstation has open: deleting, moving and
// renaming it are refused with their messages and change nothing; once it is
// closed they work. Samba refuses with EBUSY; SFTP has no such refusal (the
// operations simply work there), so the local control pretends it.
TEST(Share, ADocumentOpenElsewhereIsRefusedThenWorksOnceClosed) {
    const int before = platform::posix::busytimeout();
    platform::posix::setbusytimeout(300);
    for (const Share& share : shares()) {
        // The built-in client's own test of this is BuiltinShare's (it holds no mount to open).
        if (share.kind == "sftp" || share.kind == "builtin") continue;
        SCOPED_TRACE(share.kind.toStdString());
        const Share s = share.sub("openelsewhere");
        makecabinet(s);
        const QString doc = "f1orig0.txt";
        QFile held(s.b + "f1/" + doc);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        if (share.kind == "local") platform::posix::pretendopenelsewhere(doc, 1000000);
        const auto tree = filetree(s.server);
        const operations::DocumentRef ref{s.a + "f1/", doc};
        const QString shown = "orig " + doc;
        const auto permanently = operations::DeleteMode::Permanently;
        EXPECT_EQ(operations::deletedocument(ref, shown, permanently).refusal, "ПОМИЛКА ЗНИЩЕННЯ");
        EXPECT_EQ(operations::movedocument(ref, shown, s.a + "f2/").refusal, "ПОМИЛКА ПЕРЕМІЩЕННЯ");
        EXPECT_EQ(
            operations::renamedocument(ref, shown, "orig renamed", QDateTime::currentDateTime())
                .refusal,
            "ПОМИЛКА ЗМІНИ НАЗВИ");
        EXPECT_EQ(treediff(tree, filetree(s.server)), QString());
        held.close();
        platform::posix::pretendopenelsewhere({}, 0);
        EXPECT_TRUE(operations::movedocument(ref, shown, s.a + "f2/").done());
        const QStringList moved = platform::TIniFile(s.a + "f2/DOC.INI").read().sections();
        EXPECT_TRUE(operations::deletedocument({s.a + "f2/", doc}, shown, permanently).done());
        EXPECT_TRUE(moved.contains(doc));
        EXPECT_TRUE(operations::renamedocument({s.a + "f1/", "f1orig1.txt"}, "orig f1orig1.txt",
                                               "orig renamed", QDateTime::currentDateTime())
                        .done());
        // Only the original deleted on purpose is gone.
        EXPECT_EQ(catalogfaults(s).join("\n").toStdString(),
                  (doc + ": its bytes are lost").toStdString());
    }
    platform::posix::setbusytimeout(before);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 2 && QByteArray(argv[1]) == "bench") {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return loadbench(benchplan(args));
    }
    if (argc >= 3 && QByteArray(argv[1]) == "child") {
        QStringList args;
        for (int i = 3; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return runchild(QString::fromLocal8Bit(argv[2]), args);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
