// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
#include "platform/parallel.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Checks that work split over threads reaches each index exactly once, stays within the thread
// limit, and can be handed to another thread and waited for. expecteachonce is the shared probe:
// it counts visits in atomics, because ranges may run at the same time, and is called both
// directly and from inside an Aside. Work given to an Aside captures the test's locals by
// reference, so those tests join or wait before the locals go out of scope.
void expecteachonce(int count, int grain) {
    // A negative count is clamped before the cast, which would otherwise turn -1 into an enormous
    // size.
    std::vector<std::atomic<int>> seen(size_t(std::max(count, 0)));
    platform::parallelfor(count, grain, [&](int begin, int end) {
        // A grain below 1 counts as 1, so the row {5, 0} must come in ranges of one item. With {9,
        // 8} no single range may hold all nine.
        EXPECT_LE(end - begin, std::max(grain, 1));
        for (int i = begin; i < end; ++i)
            seen[size_t(i)].fetch_add(1);
    });
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(seen[size_t(i)].load(), 1) << "item " << i << " of " << count;
}

TEST(ParallelFor, CoversEveryItemOnce) {
    const struct {
        int count, grain;
    } rows[] = {{0, 1}, {1, 1}, {7, 8}, {8, 8}, {9, 8}, {1000, 1}, {100000, 64}, {5, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.count << " items, " << row.grain << " a range");
        expecteachonce(row.count, row.grain);
    }
}

TEST(ParallelFor, OneThreadRunsInOrderOnTheCaller) {
    platform::setparallelthreads(1);
    std::vector<int> order;
    const auto caller = std::this_thread::get_id();
    platform::parallelfor(1000, 8, [&](int begin, int end) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        for (int i = begin; i < end; ++i)
            order.push_back(i);
    });
    // Set back before the assertions: a failed ASSERT leaves the test at once and would keep later
    // tests on one thread.
    platform::setparallelthreads(0);
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(order[size_t(i)], i);
}

// Work set aside on one of the pool's threads may itself spread work over
// the pool, and does not wait for threads that are all busy.
TEST(ParallelFor, RunsInsideWorkSetAsideWithEveryThreadBusy) {
    std::vector<std::unique_ptr<platform::Aside>> asides;
    std::atomic<int> done{0};
    for (int a = 0; a < platform::parallelthreads() + 2; ++a) {
        asides.push_back(std::make_unique<platform::Aside>());
        asides.back()->start([&] {
            expecteachonce(20000, 16);
            done.fetch_add(1);
        });
    }
    // done is declared after asides and so destroyed before them; the joins make sure no work
    // still counts in it by then.
    for (auto& aside : asides)
        aside->join();
    EXPECT_EQ(done.load(), platform::parallelthreads() + 2);
}

// However many ask at once, the pool's threads stay within the processors
// (the caller's own thread is one of them), and the work of each run is done.
TEST(ParallelFor, NoMoreThreadsThanTheProcessors) {
    std::mutex mutex;
    std::set<std::thread::id> helpers;
    const auto main = std::this_thread::get_id();
    std::vector<std::unique_ptr<platform::Aside>> asides;
    for (int a = 0; a < 2 * platform::parallelthreads(); ++a) {
        asides.push_back(std::make_unique<platform::Aside>());
        asides.back()->start([&] {
            platform::parallelfor(64, 1, [&](int, int) {
                // The sleep comes before the lock, so ranges overlap in time and several threads
                // get a share instead of one finishing everything.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const std::lock_guard lock(mutex);
                if (std::this_thread::get_id() != main) helpers.insert(std::this_thread::get_id());
            });
        });
    }
    for (auto& aside : asides)
        aside->join();
    EXPECT_GE(helpers.size(), 1u);
    // With 4 threads at most 3 helpers may appear. With 1 the bound stays at 1, as work set aside
    // still needs a thread.
    EXPECT_LE(int(helpers.size()), std::max(platform::parallelthreads() - 1, 1));
}

// Pieces that wait on a file server go out iorequests() at a time, however
// few the processors' threads; each once.
TEST(ParallelRequests, KeepTheirNumberInFlightWhateverTheProcessors) {
    platform::setparallelthreads(1);
    for (const int requests : {1, 5, 20}) {
        SCOPED_TRACE(requests);
        platform::setiorequests(requests);
        std::mutex mutex;
        std::condition_variable change;
        int inflight = 0, most = 0;
        std::vector<std::atomic<int>> seen(200);
        platform::parallelrequests(200, 1, [&](int begin, int end) {
            std::unique_lock lock(mutex);
            most = std::max(most, ++inflight);
            change.notify_all();
            // Each waits, a bounded while, until all that may be are in flight.
            change.wait_for(lock, std::chrono::seconds(5), [&] { return most >= requests; });
            --inflight;
            lock.unlock();
            for (int i = begin; i < end; ++i)
                seen[size_t(i)].fetch_add(1);
        });
        EXPECT_EQ(most, requests);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(seen[size_t(i)].load(), 1) << "item " << i;
    }
    platform::setiorequests(0);
    platform::setparallelthreads(0);
}

TEST(Later, RunsTheWorkSoonOnAnotherThread) {
    std::atomic<bool> ran{false};
    std::atomic<bool> elsewhere{false};
    const auto caller = std::this_thread::get_id();
    platform::later([&] {
        // Written before ran, so once the loop below sees ran, elsewhere already holds its answer.
        elsewhere = std::this_thread::get_id() != caller;
        ran = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ran && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(elsewhere.load());
}

TEST(Aside, StartWaitsForTheWorkBefore) {
    platform::Aside aside;
    std::atomic<int> step{0};
    aside.start([&] {
        // The pause gives the second start time to overtake. If it did not wait, it would find
        // step at 0 and the result could not be 2.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        step = 1;
    });
    aside.start([&] { step = step == 1 ? 2 : -1; });
    aside.wait();
    EXPECT_EQ(step.load(), 2);
}

// A long wait on the application's thread lets timers and repaints through,
// as a wait for a directory lock does; here the work waits for a timer.
TEST(Aside, ALongWaitOnTheApplicationsThreadHandlesEvents) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    std::atomic<bool> fired{false};
    QTimer::singleShot(150, [&] { fired = true; });
    platform::Aside aside;
    std::atomic<bool> sawit{false};
    aside.start([&] {
        // The limit turns a wait that handles no events into a failed check: fired stays false,
        // the work gives up after 10 seconds and sawit is false.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fired && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sawit = fired.load();
    });
    aside.wait();
    EXPECT_TRUE(sawit.load());
}

} // namespace
