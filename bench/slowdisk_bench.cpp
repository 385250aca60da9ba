// SPDX-License-Identifier: GPL-3.0-or-later
// The catalog load on a file system where every question waits: each call of
// the file layer takes a fixed time before it is answered, as a round trip to
// a file server does. What counts there is how many questions a load asks
// and how many of them wait at once. BM_ReloadSlowDisk trusts nothing kept
// (as the first load of a run); BM_RebuildSlowDisk follows one DOC.INI
// changed. Both report the file layer's calls per load.
#include "catalog/catalogcache.h"
#include "catalogs.h"
#include "storage/fileops.h"
#include "storage/forwardingfileops.h"
#include "storage/paths.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

// Forwards to the file services in use, each call after `latency`.
class SlowDisk : public platform::ForwardingFileOps {
  public:
    explicit SlowDisk(std::chrono::microseconds latency)
        : ForwardingFileOps(platform::fileops()), m_latency(latency) {
        m_previous = platform::setfileops(this);
    }
    ~SlowDisk() override { platform::setfileops(m_previous); }
    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;

    int calls() const { return m_calls.load(); }
    void resetcalls() { m_calls = 0; }
    bool concurrent() const override { return inner().concurrent(); }

  protected:
    bool before(Call call, const QString&, const QString&) override {
        if (call == Call::RemoveQuietly) return true; // a cleanup, not a question
        m_calls.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(m_latency);
        return true;
    }

  private:
    platform::FileOps* m_previous = nullptr;
    std::chrono::microseconds m_latency;
    std::atomic<int> m_calls{0};
};

constexpr std::chrono::microseconds latency{200};

void BM_ReloadSlowDisk(benchmark::State& state) {
    const QString dir = bench::catalogof(int(state.range(0)));
    platform::setprogramdir(dir);
    catalog::CatalogCache cache;
    platform::TreeData tree;
    catalog::PathIndex paths;
    // Declared last, so it is installed after the catalog is prepared and removed before the
    // cache, tree and index are destroyed.
    SlowDisk disk(latency);
    for (auto _ : state) {
        cache.invalidate();
        // Reset on each pass, so the counter reported after the loop belongs to the last load and
        // is not a sum over all passes.
        disk.resetcalls();
        cache.load(dir, tree, paths);
    }
    state.counters["nodes"] = tree.size();
    state.counters["fileops_calls"] = disk.calls();
}

void BM_RebuildSlowDisk(benchmark::State& state) {
    const QString dir = bench::catalogof(int(state.range(0)));
    const auto [changed, original, edited] = bench::onechange(dir);
    platform::setprogramdir(dir);
    catalog::CatalogCache cache;
    platform::TreeData tree;
    catalog::PathIndex paths;
    // Fills the cache before the slow disk is installed, so this first load is neither timed nor
    // delayed.
    cache.load(dir, tree, paths);
    SlowDisk disk(latency);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Alternates the contents so that each pass meets a real change: the first writes the
        // edited bytes, the second the original, the third the edited again. Writing the same
        // bytes twice would leave nothing to rebuild.
        flip = !flip;
        bench::writefile(changed, flip ? edited : original);
        disk.resetcalls();
        state.ResumeTiming();
        cache.load(dir, tree, paths);
    }
    // An odd number of passes ends with the edited bytes on disk, so the original is put back for
    // whatever uses this catalog next.
    bench::writefile(changed, original);
    state.counters["files_read"] = cache.counts().filesread;
    state.counters["fileops_calls"] = disk.calls();
}

// Each Arg is what state.range(0) returns, so both benchmarks run once per catalog size.
BENCHMARK(BM_ReloadSlowDisk)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildSlowDisk)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
