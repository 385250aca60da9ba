// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the copy or move window: BM_PickerOpen reads the snapshot, checks it
// against the main tree node for node and fills the picker (pictures, cabinets
// expanded). BM_SnapshotBytes is the floor: the snapshot file's bytes read,
// nothing else.
#include "catalogs.h"
#include "dialogs/filingform.h"
#include "storage/snapshot.h"
#include "widgets/treeview.h"

#include <QDir>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// A main tree and its snapshot on disk, made once per size.
struct Catalog {
    widgets::TTreeView main;
    QString snapshot;
};

Catalog& catalogof(int documents) {
    // Kept to the end: a tree view must not outlive the application.
    static auto* made = new std::map<int, std::unique_ptr<Catalog>>;
    std::unique_ptr<Catalog>& c = (*made)[documents];
    if (!c) {
        c = std::make_unique<Catalog>();
        c->main.assign(bench::catalogtree(documents));
        QDir().mkpath(QDir::tempPath() + QStringLiteral("/foldarium-bench"));
        c->snapshot =
            QDir::tempPath() + QStringLiteral("/foldarium-bench/treelook-%1.dat").arg(documents);
        // As the main window's load writes it and keeps it.
        platform::writesnapshot(c->main.data(), c->snapshot);
        c->main.setsnapshottext(platform::snapshottext(c->main.data()));
    }
    return *c;
}

void BM_SnapshotBytes(benchmark::State& state) {
    const Catalog& c = catalogof(int(state.range(0)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = platform::readsnapshotbytes(c.snapshot);
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["nodes"] = c.main.count();
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_PickerOpen(benchmark::State& state) {
    Catalog& c = catalogof(int(state.range(0)));
    widgets::TTreeView picker;
    for (auto _ : state) {
        dialogs::fillpicker(picker, c.main, c.snapshot);
        // The window lets its nodes go when it closes, not when it opens.
        state.PauseTiming();
        picker.clear();
        state.ResumeTiming();
    }
    dialogs::fillpicker(picker, c.main, c.snapshot);
    state.counters["nodes"] = picker.count();
}

BENCHMARK(BM_SnapshotBytes)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerOpen)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
