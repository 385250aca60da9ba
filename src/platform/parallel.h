// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Independent pieces of one job spread over a few threads: a catalog on a
// slow disk or a share spends most of a load waiting for the file system,
// one question at a time.
#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform {

// Calls work(begin, end) over consecutive ranges that together cover
// [0, count), at most `grain` items each, on up to parallelthreads() threads,
// the caller's among them; returns when every range is done. `work` must not
// throw and must be safe to run on several threads at once. A small count runs
// on the caller's thread alone.
void parallelfor(int count, int grain, const std::function<void(int begin, int end)>& work);

// How many threads parallelfor() uses at most: the processors, but no more
// than 16 (beyond that the file system is the limit).
int parallelthreads();
// Tests: at most `threads` from now on (1: every run on the caller's thread
// alone, in order); zero or less restores the default.
void setparallelthreads(int threads);

// The same for pieces that each wait on a file server rather than on a
// processor: up to iorequests() threads of a pool of their own, the caller's
// among them, however many processors there are. Work that only computes
// belongs on parallelfor().
void parallelrequests(int count, int grain, const std::function<void(int begin, int end)>& work);

// How many questions parallelrequests() keeps in flight at most: about as
// many as a file server answers together (through sshfs and Samba's client
// 16 to 32 did best; fewer leave the link idle, more only queue).
int iorequests();
// Tests and benchmarks: at most `requests` (up to 32) from now on; zero or
// less restores the default.
void setiorequests(int requests);

// Whether the caller runs on the application's thread (an application exists).
bool onapplicationthread();
// Lets the application's thread handle events other than user input for
// about `ms` milliseconds, so the windows repaint while it waits for
// something; elsewhere just sleeps.
// With `userinput`, user input comes through too: for a wait the user may
// stop, such as a watched copy with its cancel button.
void pause(int ms, bool userinput = false);
// Called at the start of every pause(), on the pausing thread: the disk floor
// keeps this process's share locks alive through it, as a long wait must.
// Null: none. Safe to set from any thread.
void setpausehook(void (*hook)());

// Runs `work`, which must not throw, on one of parallelfor()'s threads soon;
// nothing waits for it, and the program's end does not either (app::endrun):
// only work whose loss then does no harm, such as closing a descriptor.
void later(std::function<void()> work);

// One piece of work done on another thread while the caller goes on.
class Aside {
  public:
    Aside() = default;
    ~Aside(); // joins
    Aside(const Aside&) = delete;
    Aside& operator=(const Aside&) = delete;

    // Starts `work`, which must not throw, once the work started before is done.
    void start(std::function<void()> work);
    // Returns once the work started last is done. On the application's thread
    // a wait of more than a moment handles events other than user input
    // meanwhile, as waiting for a directory lock does, so the windows repaint.
    void wait();
    // The same, handling no events: for destructors and other threads.
    void join();

  private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_busy = false;
};

} // namespace platform
