#include "platform/parallel.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <latch>

namespace platform {

namespace {

// Our own pool: its threads stay for the next load instead of being made
// anew, and nothing else queued on Qt's global pool can hold them up.
QThreadPool& pool() {
    static QThreadPool p;
    static const bool sized = (p.setMaxThreadCount(parallelthreads() - 1), true);
    (void)sized;
    return p;
}

} // namespace

int parallelthreads() {
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

void parallelfor(int count, int grain, const std::function<void(int, int)>& work) {
    if (count <= 0) return;
    grain = std::max(grain, 1);
    const int ranges = (count + grain - 1) / grain;
    const int helpers = std::min(ranges, parallelthreads()) - 1;
    if (helpers <= 0) {
        work(0, count);
        return;
    }
    std::atomic<int> next{0};
    const auto run = [&] {
        for (int begin; (begin = next.fetch_add(grain, std::memory_order_relaxed)) < count;)
            work(begin, std::min(begin + grain, count));
    };
    std::latch done(helpers);
    for (int h = 0; h < helpers; ++h)
        pool().start([&] {
            run();
            done.count_down();
        });
    run();
    done.wait();
}

} // namespace platform
