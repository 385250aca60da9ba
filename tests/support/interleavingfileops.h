// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file layer for tests of two instances on one catalog: it forwards every
// call to the services below, but once, just before a chosen step of the
// operation under test (the nth call of one member, counted on the thread
// that armed it), it runs an action of "the other instance" on a thread of
// its own. That thread holds none of this thread's locks, so it meets them as
// another process would:
//   - Stale: the action runs to its end before the step goes on. Armed on the
//     first lock, it is the change made while the window showed the old tree.
//   - Waiting: the action starts and the step goes on as soon as the action
//     asks for its first lock; the action ends after finish(). Armed inside
//     the operation, it shows that the other instance waits for its end.
// Every call that changes the disk is numbered in one sequence, as is each
// release of a lock taken on the arming thread, so a test can tell whether
// the other instance wrote anything while the operation held its locks.
#include "support/failingfileops.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class InterleavingFileOps : public ForwardingFileOps {
  public:
    using Op = FailingFileOps::Op;
    enum class When { Stale, Waiting };

    explicit InterleavingFileOps(FileOps& inner);
    ~InterleavingFileOps() override;
    InterleavingFileOps(const InterleavingFileOps&) = delete;
    InterleavingFileOps& operator=(const InterleavingFileOps&) = delete;

    // Arms the layer on the calling thread: before its `nth` call (from 1) of
    // `op`, runs `other` as `when` says.
    void before(Op op, int nth, std::function<void()> other, When when);
    // Waits for the other instance's action to end (a Waiting one runs on
    // once this thread's locks are released).
    void finish();
    bool fired() const;
    // Whether the other instance changed nothing on disk from the moment it
    // started until this thread first released a lock after it (Waiting),
    // i.e. it waited for the operation's end. True when it changed nothing.
    bool otherwaited() const;

    // Asked as stat() then readall(), each a step, as a load asks it.
    std::optional<FileContents> readwithinfo(const QString& path) override {
        return FileOps::readwithinfo(path);
    }

  protected:
    bool before(Call call, const QString& path, const QString& other) override;
    std::unique_ptr<DirLock> held(std::unique_ptr<DirLock> lock, const QString& dir) override;

  private:
    class TrackedLock;
    // Counts the call, fires the action when it is the chosen one.
    void step(Op op);
    void changing(); // a call that changes the disk is about to run
    void released(); // a lock of the arming thread is about to be released
    bool onarmingthread() const { return std::this_thread::get_id() == m_armed; }

    mutable std::mutex m_mutex;
    std::thread::id m_armed;
    Op m_op = Op::Count;
    int m_nth = 0;
    int m_calls = 0;
    When m_when = When::Stale;
    std::function<void()> m_other;
    std::thread m_thread;
    std::thread::id m_otherid;
    bool m_fired = false;
    bool m_otherlocking = false;
    bool m_otherdone = false;
    long m_sequence = 0;
    long m_firstotherchange = -1;
    long m_firstrelease = -1; // of the arming thread, after the action started
};

// Installs an InterleavingFileOps over the services in use for one scope.
class ScopedInterleavingFileOps {
  public:
    ScopedInterleavingFileOps();
    ~ScopedInterleavingFileOps();
    InterleavingFileOps* operator->() { return &m_ops; }

  private:
    InterleavingFileOps m_ops;
    FileOps* m_previous;
};

} // namespace platform
