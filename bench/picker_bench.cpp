// Opening the copy or move window: BM_PickerOpen reads the snapshot, checks it
// against the main tree node for node and fills the picker (pictures, cabinets
// expanded). BM_SnapshotBytes is the floor: the snapshot file's bytes read,
// nothing else.
#include "dialogs/filingform.h"
#include "platform/snapshot.h"
#include "platform/treeview.h"

#include <QDir>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

constexpr int cabinets = 10;
constexpr int documentsperfolder = 100;

// About 40 characters of Ukrainian, different for every node.
QString description(int n) {
    static const QStringList words = {
        QStringLiteral("Договір"),     QStringLiteral("оренди"),    QStringLiteral("приміщення"),
        QStringLiteral("звіт"),        QStringLiteral("квартал"),   QStringLiteral("накладна"),
        QStringLiteral("бухгалтерія"), QStringLiteral("відділ"),    QStringLiteral("кадрів"),
        QStringLiteral("заява"),       QStringLiteral("відпустку"), QStringLiteral("рахунок"),
    };
    QString d;
    unsigned x = unsigned(n) * 2654435761u % 1000003u;
    while (d.size() < 34) {
        d += words[int(x % unsigned(words.size()))] + QLatin1Char(' ');
        x = x / 7 + 13;
    }
    return d + QString::number(n);
}

// The main tree of a catalog of `documents` documents: 10 cabinets, folders of
// 100 documents dealt out to the cabinets in turn.
platform::TreeData catalogtree(int documents) {
    const int folders = documents / documentsperfolder;
    platform::TreeData tree;
    tree.reserve(cabinets + folders + documents);
    int doc = 0;
    for (int c = 0; c < cabinets; ++c) {
        const int cabinet = tree.add(-1, QStringLiteral("Шафа номер %1").arg(c), 0, 9);
        for (int f = c; f < folders; f += cabinets) {
            const int folder = tree.add(cabinet, QStringLiteral("Папка ") + description(f), 1, 1);
            for (int d = 0; d < documentsperfolder; ++d)
                tree.add(folder, description(doc++), 3, 4);
        }
    }
    return tree;
}

// A main tree and its snapshot on disk, made once per size.
struct Catalog {
    platform::TTreeView main;
    QString snapshot;
};

Catalog& catalogof(int documents) {
    // Kept to the end: a tree view must not outlive the application.
    static auto* made = new std::map<int, std::unique_ptr<Catalog>>;
    std::unique_ptr<Catalog>& c = (*made)[documents];
    if (!c) {
        c = std::make_unique<Catalog>();
        c->main.assign(catalogtree(documents));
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
    platform::TTreeView picker;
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
