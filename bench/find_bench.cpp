// SPDX-License-Identifier: GPL-3.0-or-later
// Find by description in the other benchmarks' catalogs (sized in documents):
// one step is a walk over every node's text in the worst case (no match), and
// must keep up with typing.
#include "catalogs.h"
#include "platform/treefind.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// No node holds the text: every node is looked at. Its first letters are
// common ones, so many places need a closer look.
void findnowhere(benchmark::State& state, const QString& needle) {
    const platform::TreeData tree = bench::catalogtree(int(state.range(0)));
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
    const platform::TreeData tree = bench::catalogtree(int(state.range(0)));
    int at = tree.size() / 2;
    for (auto _ : state)
        at = platform::findtext(tree, QStringLiteral("РАХУНОК 7"), at, platform::FindFrom::Next);
    benchmark::DoNotOptimize(at);
}

} // namespace

BENCHMARK(BM_Find)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindOneLetter)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNext)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
