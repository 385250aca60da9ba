// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/parallel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

std::atomic<int> threadlimit{0};
std::atomic<int> requestlimit{0};
std::atomic<void (*)()> pausehook{nullptr};

int defaultthreads() {
    return std::clamp(QThread::idealThreadCount(), 1, 16);
}

constexpr int defaultrequests = 24;
constexpr int mostrequests = 32; // what setiorequests() may ask for

// Our own pool of plain threads, so that ThreadSanitizer sees every hand-over
// (all of it goes through the mutex here). Its threads stay for the next load
// instead of being made anew, and go after a while without work. An idle
// thread waits on a condition of its own and is handed its work directly, the
// one idle longest last (its cache is the coldest, and it may expire).
class Pool {
  public:
    explicit Pool(int most) : m_most(most) {}
    // At the end of the process: the work queued still runs, then the threads go.
    ~Pool() {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        for (Idle* idle : m_idle)
            idle->wake.notify_one();
        m_gone.wait(lock, [this] { return m_threads == 0; });
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Hands `work` to a thread that is free now (an idle one, or a new one
    // while there are fewer than the most); false, with `work` left as it
    // was, when none is.
    bool trystart(std::function<void()>& work) {
        std::unique_lock lock(m_mutex);
        if (!m_idle.empty()) {
            handover(lock, work);
            return true;
        }
        if (m_starting > int(m_queue.size()) || spawn()) {
            m_queue.push_back(std::move(work)); // a thread on its way takes it
            return true;
        }
        return false;
    }

    // Queues `work` for the first thread that is free.
    void start(std::function<void()> work) {
        std::unique_lock lock(m_mutex);
        if (!m_idle.empty()) {
            handover(lock, work);
            return;
        }
        if (m_starting <= int(m_queue.size()) && !spawn() && m_threads == 0) {
            lock.unlock();
            work(); // no thread can be made at all: the caller's, rather than never
            return;
        }
        m_queue.push_back(std::move(work));
    }

  private:
    struct Idle {
        std::condition_variable wake;
        std::function<void()> work;
    };

    // Gives `work` to the thread idle for the shortest while. The mutex is
    // held until the thread is woken: its Idle lives only as long as it waits.
    void handover(std::unique_lock<std::mutex>& lock, std::function<void()>& work) {
        Idle* idle = m_idle.back();
        m_idle.pop_back();
        idle->work = std::move(work);
        idle->wake.notify_one();
        lock.unlock();
    }

    // A new thread, which takes queued work first; false at the most or when
    // the system refuses one. The mutex is held.
    bool spawn() {
        if (m_threads >= m_most) return false;
        try {
            std::thread([this] { serve(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        ++m_threads;
        ++m_starting;
        return true;
    }

    void serve() {
        using namespace std::chrono_literals;
        std::unique_lock lock(m_mutex);
        --m_starting;
        Idle idle;
        for (;;) {
            std::function<void()> work;
            if (!m_queue.empty()) {
                work = std::move(m_queue.front());
                m_queue.pop_front();
            } else {
                if (m_stopping) break;
                m_idle.push_back(&idle);
                idle.wake.wait_for(lock, 30s, [&] { return idle.work || m_stopping; });
                if (!idle.work) { // idle too long, or the end: not to be handed work
                    std::erase(m_idle, &idle);
                    if (!m_stopping) break;
                    continue; // the end: what is queued still runs
                }
                work = std::move(idle.work);
                idle.work = nullptr;
            }
            lock.unlock();
            work();
            work = nullptr; // what it holds goes before the thread is free again
            lock.lock();
        }
        if (--m_threads == 0) m_gone.notify_all();
    }

    const int m_most;
    std::mutex m_mutex;
    std::condition_variable m_gone;            // the last thread went
    std::vector<Idle*> m_idle;                 // threads waiting for work, the longest idle first
    std::deque<std::function<void()>> m_queue; // work no idle thread was there for
    int m_threads = 0;
    int m_starting = 0; // threads made that have not yet looked for work
    bool m_stopping = false;
};

// The caller takes part in every parallelfor, so one thread fewer.
Pool& pool() {
    static Pool p(std::max(defaultthreads() - 1, 1));
    return p;
}

// The threads that wait on file servers: apart, so that the processors'
// pool stays as large as the processors.
Pool& requestpool() {
    static Pool p(mostrequests - 1);
    return p;
}

void spread(Pool& helperpool, int threads, int count, int grain,
            const std::function<void(int, int)>& work) {
    if (count <= 0) return;
    grain = std::max(grain, 1);
    const int ranges = (count + grain - 1) / grain;
    const int helpers = std::min(ranges, threads) - 1;
    if (helpers <= 0) {
        work(0, count);
        return;
    }
    // Shared with the helpers: one that gets its thread only after the caller
    // is done finds the run over and leaves without touching `work`, so the
    // caller waits only for helpers that really took part.
    struct Run {
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        int helping = 0;   // helpers inside the loop below
        bool over = false; // the caller found every range taken
    };
    const auto shared = std::make_shared<Run>();
    const auto take = [count, grain, &work](Run& r) {
        for (int begin; (begin = r.next.fetch_add(grain, std::memory_order_relaxed)) < count;)
            work(begin, std::min(begin + grain, count));
    };
    // Only threads free now help: one busy with work set aside (perhaps by
    // this very caller) must not be waited for.
    for (int h = 0; h < helpers; ++h) {
        std::function<void()> help = [shared, take] {
            Run& r = *shared;
            {
                const std::lock_guard lock(r.mutex);
                if (r.over) return;
                ++r.helping;
            }
            take(r);
            const std::lock_guard lock(r.mutex);
            if (--r.helping == 0) r.finished.notify_all();
        };
        if (!helperpool.trystart(help)) break;
    }
    take(*shared);
    std::unique_lock lock(shared->mutex);
    shared->over = true;
    shared->finished.wait(lock, [&] { return shared->helping == 0; });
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
    spread(pool(), parallelthreads(), count, grain, work);
}

int iorequests() {
    const int limit = requestlimit.load(std::memory_order_relaxed);
    return limit > 0 ? limit : defaultrequests;
}

void setiorequests(int requests) {
    requestlimit = requests;
}

void parallelrequests(int count, int grain, const std::function<void(int, int)>& work) {
    spread(requestpool(), iorequests(), count, grain, work);
}

bool onapplicationthread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void pause(int ms, bool userinput) {
    if (void (*hook)() = pausehook.load()) hook();
    if (!onapplicationthread()) {
        QThread::msleep(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(userinput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void setpausehook(void (*hook)()) {
    pausehook = hook;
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
