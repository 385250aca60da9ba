// SPDX-License-Identifier: GPL-3.0-or-later
// Copying one large file: our no-replace copy (kernel copy, flushed to disk
// before it returns) beside `cp` on the same file, and `cp` followed by a
// flush of the copy, which is what our copy promises.
//
// The file (1 GiB unless FOLDARIUM_COPY_MB says otherwise) is made once in a
// temporary directory and removed at exit. BM_CopyLarge also reports the
// longest time the application's event loop went without serving an event
// during the copy (max_gap_ms): the window must keep painting; BM_EventLoopIdle
// gives the same figure for an idle loop, this machine's floor at that moment.
#include "storage/fileops.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

qint64 copysize() {
    bool ok = false;
    const qint64 mb = qEnvironmentVariableIntValue("FOLDARIUM_COPY_MB", &ok);
    return (ok && mb > 0 ? mb : 1024) << 20;
}

// The source file, made on first use.
struct Source {
    QTemporaryDir dir;
    QString path;
    qint64 size = 0;
    // Beside the benchmark program, on the disk of the build, not in /tmp:
    // that may be a RAM disk elsewhere.
    Source() : dir(QCoreApplication::applicationDirPath() + QStringLiteral("/copybench-XXXXXX")) {
        path = dir.path() + QStringLiteral("/source.bin");
        size = copysize();
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot make %s", qPrintable(path));
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + 7);
        for (qint64 done = 0; done < size; done += block.size()) {
            block[0] = char(done >> 20); // no two blocks alike
            f.write(block);
        }
        f.close();
    }
    QString target() const { return dir.path() + QStringLiteral("/copy.bin"); }
};

Source& source() {
    static Source s;
    return s;
}

void run(const QString& program, const QStringList& args) {
    if (QProcess::execute(program, args) != 0) qFatal("%s failed", qPrintable(program));
}

// The longest time the event loop went without serving a zero-interval
// timer while it lives, and how many such times passed 100 ms.
struct GapMeter {
    QElapsedTimer since;
    QTimer tick;
    qint64 longest = 0;
    int over100 = 0;
    GapMeter() {
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [this] { note(since.restart()); });
        tick.start();
        since.start();
    }
    void note(qint64 gap) {
        longest = std::max(longest, gap);
        over100 += gap > 100;
    }
    void stop() {
        note(since.elapsed());
        tick.stop();
    }
};

void BM_CopyLarge(benchmark::State& state) {
    Source& s = source();
    double maxgap = 0, over100 = 0;
    for (auto _ : state) {
        GapMeter meter;
        platform::fileops().copynoreplace(s.path, s.target());
        meter.stop();
        maxgap = std::max(maxgap, double(meter.longest));
        over100 += meter.over100;
        state.PauseTiming();
        QFile::remove(s.target());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s.size);
    state.counters["max_gap_ms"] = maxgap;
    state.counters["gaps_over_100ms"] = over100;
}

// The same meter over an idle event loop for a second: what this machine
// gives when nothing is copied (a loaded machine delays any thread).
void BM_EventLoopIdle(benchmark::State& state) {
    double maxgap = 0, over100 = 0;
    for (auto _ : state) {
        GapMeter meter;
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        meter.stop();
        maxgap = std::max(maxgap, double(meter.longest));
        over100 += meter.over100;
    }
    state.counters["max_gap_ms"] = maxgap;
    state.counters["gaps_over_100ms"] = over100;
}

void BM_CpLarge(benchmark::State& state) {
    Source& s = source();
    for (auto _ : state) {
        run(QStringLiteral("cp"), {s.path, s.target()});
        state.PauseTiming();
        QFile::remove(s.target());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s.size);
}

// `cp`, then the copy flushed to disk (coreutils `sync FILE`).
void BM_CpSyncLarge(benchmark::State& state) {
    Source& s = source();
    for (auto _ : state) {
        run(QStringLiteral("cp"), {s.path, s.target()});
        run(QStringLiteral("sync"), {s.target()});
        state.PauseTiming();
        QFile::remove(s.target());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s.size);
}

BENCHMARK(BM_EventLoopIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CpLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CpSyncLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
