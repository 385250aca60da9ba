// SPDX-License-Identifier: GPL-3.0-or-later
// The full-text index over the corpus (bench/corpus.h: 10,000 documents of
// the five kinds, about 20 KB of Ukrainian text each) filed in a catalog of
// folders of 100 documents:
// - FullTextFirstIndexing: a catalog load and a first pass into an empty
//   index on two extractors; documents a minute, and this process's and the
//   workers' peak resident size while it runs.
// - FullTextCheckAfterRestart: the same catalog and a full index, as a new
//   run finds them: a load, then the pass that finds nothing changed; its
//   time beside the load's.
// - FullTextQuery: one query of the window (the best 50, the first 10 with
//   their line of context as the window asks first, or all 50) at 10,000 documents
//   (the corpus' index) and at 100,000 (index rows made up: a description and
//   about 2 KB of text each, since extracting 100,000 files is not the point).
//
// For the figures on two cores run it as
//   taskset -c 0,1 ./build-bench/foldarium_bench --benchmark_filter=FullText
#include "catalog/catalogcache.h"
#include "catalogs.h"
#include "corpus.h"
#include "fulltext/extract.h"
#include "fulltext/indexer.h"
#include "platform/cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int perfolder = 100;

// A program directory filing the corpus of `count` documents: hard links to
// its files, so the corpus is made once for every benchmark.
QString corpuscatalog(int count) {
    const QString dir =
        QDir::tempPath() + QStringLiteral("/foldarium-bench-fulltext-%1/").arg(count);
    const QList<corpus::Document> documents = corpus::documents(count);
    if (QFile::exists(dir + "bookcase.ini")) return dir;
    QDir().mkpath(dir);
    auto ini = [](const QString& path, const QString& text) {
        QString crlf = text;
        crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        bench::writefile(path, platform::cp1251::encode(crlf).value_or(QByteArray()));
    };
    const int folders = (count + perfolder - 1) / perfolder;
    QString bookcase, folderini;
    bookcase += QStringLiteral("[1]\nDescription=Корпус\nPath=%1cab/\n").arg(dir);
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("F%1").arg(f);
        folderini += QStringLiteral("[%1]\nDescription=Папка %2\n").arg(folder).arg(f);
        QDir().mkpath(dir + "cab/" + folder);
        QString docini;
        for (int i = f * perfolder; i < std::min(count, (f + 1) * perfolder); ++i) {
            const QString name = QFileInfo(documents[i].path).fileName();
            const QString target = dir + "cab/" + folder + "/" + name;
            if (::link(QFile::encodeName(documents[i].path).constData(),
                       QFile::encodeName(target).constData()) != 0)
                QFile::copy(documents[i].path, target);
            docini += QStringLiteral("[%1]\nDescription=%2\n").arg(name, bench::description(i));
        }
        ini(dir + "cab/" + folder + "/DOC.INI", docini);
    }
    ini(dir + "cab/FOLDER.INI", folderini);
    ini(dir + "bookcase.ini", bookcase);
    return dir;
}

std::vector<fulltext::Document> loaddocuments(const QString& dir, qint64* loadns = nullptr) {
    QElapsedTimer timer;
    timer.start();
    platform::TreeData tree;
    catalog::PathIndex paths;
    catalog::CatalogCache cache;
    cache.load(dir, tree, paths);
    if (loadns) *loadns = timer.nsecsElapsed();
    return fulltext::documentsof(tree, paths);
}

qint64 statuskb(const QString& pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf(field);
    if (at < 0) return 0;
    return text.mid(at + qstrlen(field), 20).trimmed().split(' ').front().toLongLong();
}

// The largest resident size of this process and of its extraction workers,
// sampled while a pass runs.
class MemoryWatch {
  public:
    MemoryWatch() {
        m_thread = std::thread([this] {
            const QString self = QString::number(QCoreApplication::applicationPid());
            while (!m_done) {
                m_self = std::max(m_self.load(), statuskb(self, "VmRSS:"));
                for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
                    if (!status.open(QIODevice::ReadOnly)) continue;
                    const QByteArray text = status.read(4096);
                    if (!text.startsWith("Name:\tfoldarium-extr") ||
                        !text.contains(QByteArray("\nPPid:\t") + self.toLatin1() + '\n'))
                        continue;
                    m_worker = std::max(m_worker.load(), statuskb(pid, "VmRSS:"));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~MemoryWatch() { stop(); }
    void stop() {
        m_done = true;
        if (m_thread.joinable()) m_thread.join();
    }
    double selfmb() const { return double(m_self) / 1024; }
    double workermb() const { return double(m_worker) / 1024; }

  private:
    std::atomic<bool> m_done{false};
    std::atomic<qint64> m_self{0}, m_worker{0};
    std::thread m_thread;
};

QString indexfor(const QString& dir) {
    return dir + "index.sqlite";
}

void BM_FullTextFirstIndexing(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString dir = corpuscatalog(count);
    constexpr int extractors = 2;
    qint64 elapsed = 0;
    fulltext::PassCounts counts;
    double selfmb = 0, workermb = 0;
    for (auto _ : state) {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(indexfor(dir) + suffix);
        MemoryWatch memory;
        QElapsedTimer timer;
        timer.start();
        const std::vector<fulltext::Document> documents = loaddocuments(dir);
        fulltext::Index index(indexfor(dir));
        fulltext::Extractor extractor(extractors);
        fulltext::PassControl control;
        counts = fulltext::updateindex(index, extractor, extractors, documents, control);
        elapsed += timer.elapsed();
        memory.stop();
        selfmb = memory.selfmb();
        workermb = memory.workermb();
    }
    state.counters["documents_per_minute"] =
        double(count) * double(state.iterations()) * 60000 / double(std::max<qint64>(elapsed, 1));
    state.counters["read"] = counts.read;
    state.counters["skipped"] = counts.skipped;
    state.counters["process_peak_mb"] = selfmb;
    state.counters["worker_peak_mb"] = workermb;
}
BENCHMARK(BM_FullTextFirstIndexing)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Fills the index of `dir` when it is not full yet.
void fill(const QString& dir) {
    const std::vector<fulltext::Document> documents = loaddocuments(dir);
    fulltext::Index index(indexfor(dir));
    fulltext::Extractor extractor(2);
    fulltext::PassControl control;
    fulltext::updateindex(index, extractor, 2, documents, control);
}

void BM_FullTextCheckAfterRestart(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString dir = corpuscatalog(count);
    fill(dir);
    qint64 loadns = 0, checkns = 0;
    int unchanged = 0;
    for (auto _ : state) {
        qint64 load = 0;
        const std::vector<fulltext::Document> documents = loaddocuments(dir, &load);
        QElapsedTimer timer;
        timer.start();
        fulltext::Index index(indexfor(dir));
        fulltext::Extractor extractor(2);
        fulltext::PassControl control;
        unchanged = fulltext::updateindex(index, extractor, 2, documents, control).unchanged;
        checkns += timer.nsecsElapsed();
        loadns += load;
    }
    const double n = double(state.iterations());
    state.counters["load_ms"] = double(loadns) / n / 1e6;
    state.counters["check_ms"] = double(checkns) / n / 1e6;
    state.counters["check_per_load"] = double(checkns) / double(std::max<qint64>(loadns, 1));
    state.counters["unchanged"] = unchanged;
}
BENCHMARK(BM_FullTextCheckAfterRestart)
    ->Arg(10'000)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// An index of `count` made-up rows, made once and kept.
QString syntheticindex(int count) {
    const QString file =
        QDir::tempPath() + QStringLiteral("/foldarium-bench-fulltext-rows-%1.sqlite").arg(count);
    {
        fulltext::Index index(file);
        if (index.count() == count) return file;
    }
    QFile::remove(file);
    fulltext::Index index(file);
    index.begin();
    for (int i = 0; i < count; ++i) {
        const fulltext::Document d{QStringLiteral("/catalog/cab/F%1/d%2.txt").arg(i / 100).arg(i),
                                   bench::description(i), QStringLiteral("Шафа %1").arg(i % 10),
                                   QStringLiteral("Папка %1").arg(i / 100)};
        index.put(d, {}, 0, corpus::ukrainian(quint32(i), 2000) + ' ' + corpus::markerof(i));
        if (i % 1000 == 999) {
            index.commit();
            index.begin();
        }
    }
    index.commit();
    return file;
}

void BM_FullTextQuery(benchmark::State& state) {
    const int count = int(state.range(0));
    QString file;
    if (count == 10'000) {
        const QString dir = corpuscatalog(count);
        fill(dir);
        file = indexfor(dir);
    } else {
        file = syntheticindex(count);
    }
    fulltext::Index index(file);
    // A common prefix, two words in the other order, a rare word.
    const QString queries[] = {QStringLiteral("догов"), QStringLiteral("відпустку заява"),
                               corpus::markerof(count / 2)};
    const QString& words = queries[state.range(1)];
    const int contexts = int(state.range(2));
    size_t hits = 0;
    for (auto _ : state)
        hits = index.search(words, 50, contexts).size();
    state.counters["hits"] = double(hits);
    state.SetLabel(words.toStdString());
}
BENCHMARK(BM_FullTextQuery)
    ->ArgsProduct({{10'000, 100'000}, {0, 1, 2}, {10, 50}})
    ->Unit(benchmark::kMillisecond);

} // namespace
