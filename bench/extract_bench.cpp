// SPDX-License-Identifier: GPL-3.0-or-later
// The extractors alone: the corpus (bench/corpus.h: PDF, .docx, .odt, .xls,
// .txt and .rtf in turn, about 20 KB of Ukrainian text each) through a pool of
// two workers, fed by two threads, with no index behind them. Reports
// documents a minute, how many came back without text, and the largest
// resident size any worker reached (worker_peak_mb, from /proc), and each
// kind's milliseconds a document (pdf_ms and so on); and that
// peak for the largest files a worker takes.
//
// The corpus is made on the first run (minutes for 10,000) and kept under the
// temporary directory. For the figure on two cores run it as
//   taskset -c 0,1 ./build-bench/foldarium_bench --benchmark_filter=Extract
#include "corpus.h"
#include "fulltext/extract.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// The largest VmHWM among this process's foldarium-extract children, in kB.
qint64 workerpeakkb() {
    const QString self = QString::number(QCoreApplication::applicationPid());
    qint64 peak = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = status.readAll();
        if (!text.startsWith("Name:\tfoldarium-extr") ||
            !text.contains(QByteArray("\nPPid:\t") + self.toLatin1() + '\n'))
            continue;
        const qsizetype at = text.indexOf("VmHWM:");
        if (at < 0) continue;
        peak = std::max(peak, text.mid(at + 6, 20).trimmed().split(' ').front().toLongLong());
    }
    return peak;
}

void BM_ExtractorsAlone(benchmark::State& state) {
    const int count = int(state.range(0));
    const QList<corpus::Document> documents = corpus::documents(count);
    constexpr int workers = 2;
    // Each kind's time a document, summed over both threads: where the time goes.
    static const char* const kinds[] = {"pdf", "docx", "odt", "xls", "txt", "rtf"};
    constexpr int kindcount = int(sizeof kinds / sizeof *kinds);
    auto kindof = [](const QString& path) {
        for (int k = 0; k < kindcount; ++k)
            if (path.endsWith(QLatin1String(kinds[k]))) return k;
        return 0;
    };
    std::vector<std::atomic<qint64>> kindmicros(kindcount);
    std::vector<std::atomic<int>> kinddocuments(kindcount);
    qint64 failed = 0, characters = 0, peakkb = 0, elapsed = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        fulltext::Extractor extractor(workers);
        std::atomic<int> next{0};
        std::atomic<qint64> bad{0}, chars{0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < workers; ++t)
            threads.emplace_back(QThread::create([&] {
                for (int i; (i = next++) < count;) {
                    QElapsedTimer one;
                    one.start();
                    const fulltext::Extraction e = extractor.extract(documents[i].path);
                    const int kind = kindof(documents[i].path);
                    kindmicros[size_t(kind)] += one.nsecsElapsed() / 1000;
                    ++kinddocuments[size_t(kind)];
                    if (e.status != fulltext::ExtractStatus::ok ||
                        !e.text.contains(documents[i].marker))
                        ++bad;
                    chars += e.text.size();
                }
            }));
        for (auto& thread : threads)
            thread->start();
        for (auto& thread : threads)
            thread->wait();
        elapsed += timer.elapsed();
        peakkb = std::max(peakkb, workerpeakkb());
        failed = bad;
        characters = chars;
    }
    // A plain number: the library's rates are per second.
    state.counters["documents_per_minute"] =
        double(count) * double(state.iterations()) * 60000 / double(std::max<qint64>(elapsed, 1));
    state.counters["without_text"] = double(failed);
    state.counters["characters_per_document"] = double(characters) / count;
    state.counters["worker_peak_mb"] = double(peakkb) / 1024;
    for (int k = 0; k < kindcount; ++k)
        if (kinddocuments[size_t(k)] > 0)
            state.counters[std::string(kinds[k]) + "_ms"] =
                double(kindmicros[size_t(k)]) / 1000 / kinddocuments[size_t(k)];
}
BENCHMARK(BM_ExtractorsAlone)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The largest files a worker takes (just under the 512 MB input limit): a
// text file and an RTF file that is mostly a picture. Their text is cut at
// 8 MB and the rest is read through, so the worker's peak stays near the
// text's size, not the file's.
void BM_ExtractorsLargestFiles(benchmark::State& state) {
    const QString dir = QDir::tempPath() + QStringLiteral("/foldarium-bench/largest/");
    QDir().mkpath(dir);
    const qint64 size = 500LL << 20;
    const QString text = dir + QStringLiteral("huge.txt"), rtf = dir + QStringLiteral("huge.rtf");
    if (QFileInfo(text).size() < size) {
        QFile file(text);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(text));
        const QByteArray block = corpus::ukrainian(1, 1 << 20).toUtf8();
        while (file.size() < size)
            file.write(block);
    }
    if (QFileInfo(rtf).size() < size) {
        QFile file(rtf);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(rtf));
        file.write("{\\rtf1\\ansi\\ansicpg1251 Picture follows\\par{\\pict\\pngblip ");
        const QByteArray block = QByteArray(1 << 20, '\0').toHex();
        while (file.size() < size)
            file.write(block);
        file.write("}\\par The end}");
    }
    qint64 peakkb = 0, characters = 0;
    for (auto _ : state) {
        fulltext::Extractor extractor(1);
        for (const QString& path : {text, rtf})
            characters += extractor.extract(path).text.size();
        peakkb = std::max(peakkb, workerpeakkb());
    }
    state.counters["characters"] = double(characters) / double(state.iterations());
    state.counters["worker_peak_mb"] = double(peakkb) / 1024;
}
BENCHMARK(BM_ExtractorsLargestFiles)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
