#include "platform/parallel.h"

#include "platform/sharelock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

std::atomic<int> threadlimit{0};

int defaultthreads() {
    return std::clamp(QThread::idealThreadCount(), 1, 16);
}

// Our own pool: its threads stay for the next load instead of being made
// anew, and nothing else queued on Qt's global pool can hold them up.
QThreadPool& pool() {
    static QThreadPool p;
    static const bool sized =
        (p.setMaxThreadCount(std::max(defaultthreads() - 1, 1)), true);
    (void)sized;
    return p;
}

} // namespace

int parallelthreads() {
    const int limit = threadlimit.load(std::memory_order_relaxed);
    return limit > 0 ? limit : defaultthreads();
}

void setparallelthreads(int threads) {
    threadlimit = threads;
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
    // Only threads free now help: one busy with work set aside (perhaps by
    // this very caller) must not be waited for.
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
    for (int h = 0; h < helpers; ++h) {
        {
            const std::lock_guard lock(mutex);
            ++running;
        }
        const bool started = pool().tryStart([&] {
            run();
            const std::lock_guard lock(mutex);
            if (--running == 0) finished.notify_all();
        });
        if (!started) {
            const std::lock_guard lock(mutex);
            --running;
            break;
        }
    }
    run();
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return running == 0; });
}

bool onapplicationthread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void pause(int ms) {
    refreshsharelocks(); // a long wait keeps this process's locks alive
    if (!onapplicationthread()) {
        QThread::msleep(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void later(std::function<void()> work) {
    pool().start(std::move(work));
}

Aside::~Aside() {
    join();
}

void Aside::start(std::function<void()> work) {
    join();
    {
        const std::lock_guard lock(m_mutex);
        m_busy = true;
    }
    pool().start([this, work = std::move(work)]() mutable {
        work();
        work = nullptr; // what it holds goes before the waiter may go on
        const std::lock_guard lock(m_mutex);
        m_busy = false;
        m_done.notify_all();
    });
}

void Aside::join() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return !m_busy; });
}

void Aside::wait() {
    using namespace std::chrono_literals;
    std::unique_lock lock(m_mutex);
    if (m_done.wait_for(lock, 50ms, [this] { return !m_busy; })) return;
    if (!onapplicationthread()) {
        m_done.wait(lock, [this] { return !m_busy; });
        return;
    }
    while (m_busy) {
        lock.unlock();
        pause(10);
        lock.lock();
    }
}

} // namespace platform
