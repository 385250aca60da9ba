// SPDX-License-Identifier: GPL-3.0-or-later
// The catalog load is the program's hot path: every operation ends with
// updatetree, which asks about every catalog file and reads again the ones
// that changed. BM_BareRead is one thread reading every INI byte, nothing
// else; BM_Reload is updatetree on a real main window trusting nothing kept,
// as the first load of a run (INI reads, tree, path index, snapshot);
// BM_RebuildAfterOne is updatetree after one DOC.INI changed.
#include "app/enduserfm.h"
#include "app/windows.h"
#include "catalogs.h"
#include "platform/cp1251.h"
#include "storage/paths.h"
#include "widgets/treeview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

using bench::catalogof;
using bench::description;
using bench::inifiles;
using bench::writefile;

QString benchroot() {
    return QDir::tempPath() + QStringLiteral("/foldarium-bench/");
}

QByteArray cp1251(const QString& text) {
    return *platform::cp1251::encode(text);
}

// Heap in use, large blocks that malloc maps on their own included.
size_t heapinuse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The process's peak resident size so far (sizes run smallest first).
double peakresidentbytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

void BM_BareRead(benchmark::State& state) {
    const QStringList files = inifiles(catalogof(int(state.range(0))));
    std::vector<QByteArray> paths;
    for (const QString& f : files)
        paths.push_back(QFile::encodeName(f));
    std::vector<char> buffer(1 << 20);
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const QByteArray& p : paths) {
            FILE* f = std::fopen(p.constData(), "rb");
            if (!f) continue;
            size_t n;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
                bytes += qint64(n);
            std::fclose(f);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = double(files.size());
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_Reload(benchmark::State& state) {
    const QString dir = catalogof(int(state.range(0)));
    platform::setprogramdir(dir);
    const size_t heapbefore = heapinuse();
    app::createwindows();
    Form1->show();
    for (auto _ : state) {
        Form1->catalogcache.invalidate(); // every file read, as by the first load of a run
        Form1->updatetree();
    }
    const int nodes = Form1->TreeView1->count();
    const size_t heapafter = heapinuse();
    // The text itself: node texts and paths in UTF-16.
    double text = 0;
    for (int i = 0; i < nodes; ++i)
        text += double(Form1->TreeView1->text(i).size() * 2 + pathlist.at(i).size() * 2);
    state.counters["nodes"] = nodes;
    state.counters["peak_rss_per_node"] = peakresidentbytes() / nodes;
    state.counters["heap_per_node"] = double(heapafter - heapbefore) / nodes;
    state.counters["text_per_node"] = text / nodes;
    state.counters["beyond_text_per_node"] = (double(heapafter - heapbefore) - text) / nodes;
    state.counters["cache_per_node"] = double(Form1->catalogcache.memory()) / nodes;
    app::destroywindows();
}

// One DOC.INI changed behind the program's back (one description one
// character longer or back again), then updatetree.
void BM_RebuildAfterOne(benchmark::State& state) {
    const QString dir = catalogof(int(state.range(0)));
    const auto [changed, original, edited] = bench::onechange(dir);

    platform::setprogramdir(dir);
    app::createwindows();
    Form1->show();
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        flip = !flip;
        writefile(changed, flip ? edited : original);
        state.ResumeTiming();
        Form1->updatetree();
    }
    writefile(changed, original);
    const auto& counts = Form1->catalogcache.counts();
    state.counters["nodes"] = Form1->TreeView1->count();
    state.counters["files_read"] = counts.filesread;
    state.counters["files_reused"] = counts.filesreused;
    state.counters["cache_per_node"] =
        double(Form1->catalogcache.memory()) / Form1->TreeView1->count();
    app::destroywindows();
}

// Catalogs whose every entry leads nowhere: one cabinet of folders whose
// directories do not exist, and cabinets with empty names and no Path. Each
// gives about as many nodes as the real catalog of the same argument.
QString missingfolderscatalog(int folders) {
    const QString dir = benchroot() + QStringLiteral("missing-folders-%1/").arg(folders);
    if (QFile::exists(dir + "complete")) return dir;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + "cab");
    QByteArray folderini;
    for (int f = 0; f < folders; ++f)
        folderini +=
            cp1251(QStringLiteral("[F%1]\r\nDescription=Папка %2\r\n").arg(f).arg(description(f)));
    writefile(dir + "cab/FOLDER.INI", folderini);
    writefile(dir + "bookcase.ini",
              cp1251(QStringLiteral("[1]\r\nDescription=Шафа\r\nPath=cab/\r\n")));
    QDir().mkpath(dir + "midi");
    writefile(dir + "complete", "");
    return dir;
}

QString emptycabinetscatalog(int cabinets) {
    const QString dir = benchroot() + QStringLiteral("empty-cabinets-%1/").arg(cabinets);
    if (QFile::exists(dir + "complete")) return dir;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QByteArray bookcase;
    for (int c = 0; c < cabinets; ++c)
        bookcase += cp1251(QStringLiteral("[]\r\nDescription=Шафа %1\r\n").arg(description(c)));
    writefile(dir + "bookcase.ini", bookcase);
    QDir().mkpath(dir + "midi");
    writefile(dir + "complete", "");
    return dir;
}

void reloadloop(benchmark::State& state, const QString& dir) {
    platform::setprogramdir(dir);
    app::createwindows();
    Form1->show();
    for (auto _ : state) {
        Form1->catalogcache.invalidate(); // a full load, as the first of a run
        Form1->updatetree();
    }
    state.counters["nodes"] = Form1->TreeView1->count();
    app::destroywindows();
}

void BM_ReloadMissingFolders(benchmark::State& state) {
    reloadloop(state, missingfolderscatalog(int(state.range(0))));
}

void BM_ReloadEmptyCabinets(benchmark::State& state) {
    reloadloop(state, emptycabinetscatalog(int(state.range(0))));
}

BENCHMARK(BM_BareRead)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildAfterOne)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadMissingFolders)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadEmptyCabinets)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
