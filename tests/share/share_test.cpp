// SPDX-License-Identifier: GPL-3.0-or-later
// A catalog on a file server that two workstations mount (see sharemounts.h),
// each test also on one local directory as its control. Run by `./dev share`.
#include "share/sharechild.h"
#include "share/sharemounts.h"

#include "catalog/catalogcache.h"
#include "operations/operations.h"
#include "platform/fileops.h"
#include "platform/fileops_posix.h"
#include "platform/inifile.h"
#include "platform/parallel.h"
#include "platform/paths.h"
#include "platform/sharelock.h"
#include "platform/smbclient.h"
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
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace sharetest;
using testing_support::filetree;
using testing_support::treediff;

namespace {

// A child process of this program as one workstation.
std::unique_ptr<QProcess> start(const QString& role, const QStringList& args) {
    const QStringList command = childcommand(role, args);
    auto child = std::make_unique<QProcess>();
    // What it says goes to ours, but for the holder, which is listened to.
    child->setProcessChannelMode(role == "hold" ? QProcess::ForwardedErrorChannel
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
    int lost = 0, failed = 0, sectionslost = 0;
    WriteCount& operator+=(const WriteCount& c) {
        lost += c.lost;
        failed += c.failed;
        sectionslost += c.sectionslost;
        return *this;
    }
};

// Two writers, one through each workstation, `count` keys each into one DOC.INI.
WriteCount twowriters(const Share& s, int count, const QString& mode) {
    writefile(s.a + "DOC.INI", seeded);
    seenthrough(s.b + "DOC.INI");
    auto a = start("writer", {s.a + "DOC.INI", "A", QString::number(count), mode});
    auto b = start("writer", {s.b + "DOC.INI", "B", QString::number(count), mode});
    WriteCount c;
    c.failed = finish(*a) + finish(*b);
    const platform::IniText text(readfile(s.server + "DOC.INI"));
    for (const char* section : {"A", "B"})
        for (int i = 0; i < count; ++i)
            c.lost += text.value(section, QStringLiteral("k%1").arg(i), {}) !=
                      QStringLiteral("v%1").arg(i);
    for (const char* section : {"keep1", "keep2"})
        c.sectionslost += text.value(section, "Description", {}).isEmpty();
    return c;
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
        WriteCount total;
        for (int run = 0; run < runs; ++run) {
            total += twowriters(share.sub(QStringLiteral("writers%1").arg(run)), keys, "locked");
        }
        std::printf("share: %s: two writers, %d runs x %d writes: %d lost, %d failed, %d "
                    "existing sections lost\n",
                    qPrintable(share.kind), runs, 2 * keys, total.lost, total.failed,
                    total.sectionslost);
        EXPECT_EQ(total.lost, 0);
        EXPECT_EQ(total.failed, 0);
        EXPECT_EQ(total.sectionslost, 0);
    }
}

// The figures before: the same writers with only the local flock. Shown,
// not checked.
TEST(Share, FigureWithTheLocalFlockAlone) {
    constexpr int runs = 2, keys = 200;
    for (const Share& share : shares()) {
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
