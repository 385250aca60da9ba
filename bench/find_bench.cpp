// Find by description at catalog sizes: one step is a walk over every node's
// text in the worst case (no match), and must keep up with typing.
#include "platform/treefind.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// Cabinets of folders of 100 documents, about 40 Cyrillic characters each,
// like the catalogs the reload benchmark reads.
platform::TreeData catalogtree(int nodes) {
    static const QStringList words = {
        QStringLiteral("Договір"),     QStringLiteral("оренди"),    QStringLiteral("приміщення"),
        QStringLiteral("звіт"),        QStringLiteral("квартал"),   QStringLiteral("накладна"),
        QStringLiteral("бухгалтерія"), QStringLiteral("відділ"),    QStringLiteral("кадрів"),
        QStringLiteral("заява"),       QStringLiteral("відпустку"), QStringLiteral("рахунок"),
    };
    auto description = [&](int n) {
        QString d;
        unsigned x = unsigned(n) * 2654435761u % 1000003u;
        while (d.size() < 34) {
            d += words[int(x % unsigned(words.size()))] + QLatin1Char(' ');
            x = x / 7 + 13;
        }
        return d + QString::number(n);
    };
    platform::TreeData tree;
    tree.reserve(nodes);
    int cabinet = -1, folder = -1;
    for (int n = 0; tree.size() < nodes; ++n) {
        if (n % 10'000 == 0)
            cabinet = tree.add(-1, QStringLiteral("Шафа %1").arg(n), 0, 9);
        else if (n % 100 == 1)
            folder = tree.add(cabinet, QStringLiteral("Папка ") + description(n), 1, 1);
        else
            tree.add(folder, description(n), 3, 4);
    }
    return tree;
}

// No node holds the text: every node is looked at. Its first letters are
// common ones, so many places need a closer look.
void findnowhere(benchmark::State& state, const QString& needle) {
    const platform::TreeData tree = catalogtree(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::findtext(tree, needle, 0, platform::FindFrom::Next));
    state.counters["nodes"] = tree.size();
}

void BM_Find(benchmark::State& state) {
    findnowhere(state, QStringLiteral("ЗВІТ ЗА ГРУДЕНЬ"));
}

// The first letter typed.
void BM_FindOneLetter(benchmark::State& state) {
    findnowhere(state, QStringLiteral("Ю"));
}

// A typical step: the next document of a common word, from the middle.
void BM_FindNext(benchmark::State& state) {
    const platform::TreeData tree = catalogtree(int(state.range(0)));
    int at = tree.size() / 2;
    for (auto _ : state)
        at = platform::findtext(tree, QStringLiteral("РАХУНОК 7"), at, platform::FindFrom::Next);
    benchmark::DoNotOptimize(at);
}

} // namespace

BENCHMARK(BM_Find)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindOneLetter)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNext)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
