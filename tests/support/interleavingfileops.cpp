// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/interleavingfileops.h"

#include <chrono>

namespace platform {

// Wraps a lock taken on the arming thread so that its release gets a number in the sequence.
class InterleavingFileOps::TrackedLock : public DirLock {
  public:
    TrackedLock(InterleavingFileOps& layer, std::unique_ptr<DirLock> inner)
        : m_layer(layer), m_inner(std::move(inner)) {}
    ~TrackedLock() override {
        // Numbered while the lock is still held: after the reset the other thread could take it
        // and number its change first, and otherwaited() would wrongly say it had not waited.
        m_layer.released();
        m_inner.reset();
    }

  private:
    InterleavingFileOps& m_layer;
    std::unique_ptr<DirLock> m_inner;
};

InterleavingFileOps::InterleavingFileOps(FileOps& inner) : ForwardingFileOps(inner) {}

InterleavingFileOps::~InterleavingFileOps() {
    // Destroying a std::thread that is still joinable ends the program, so the action is joined
    // first.
    finish();
}

// Counting starts afresh here, but m_fired is not reset: one layer runs at most one action.
void InterleavingFileOps::before(Op op, int nth, std::function<void()> other, When when) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_armed = std::this_thread::get_id();
    m_op = op;
    m_nth = nth;
    m_calls = 0;
    m_when = when;
    m_other = std::move(other);
}

void InterleavingFileOps::finish() {
    if (m_thread.joinable()) m_thread.join();
}

bool InterleavingFileOps::fired() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_fired;
}

bool InterleavingFileOps::otherwaited() const {
    std::lock_guard<std::mutex> g(m_mutex);
    // With the first release numbered 5, a first change numbered 6 waited and one numbered 4 did
    // not; -1 means none was seen.
    return m_firstotherchange < 0 || (m_firstrelease >= 0 && m_firstotherchange > m_firstrelease);
}

void InterleavingFileOps::step(Op op) {
    std::function<void()> other;
    When when;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // The count comes last, so only calls of the chosen operation on the arming thread raise
        // it. With nth 2 the first such call returns here and the second fires.
        if (m_fired || !m_other || !onarmingthread() || op != m_op || ++m_calls != m_nth) return;
        m_fired = true;
        other = std::move(m_other);
        when = m_when;
    }
    // Started with m_mutex free, because the action's own file calls come back through before()
    // and take it.
    m_thread = std::thread([this, other] {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            // Set before the action runs, so that its very first call is recognised as the other
            // instance's.
            m_otherid = std::this_thread::get_id();
        }
        other();
        std::lock_guard<std::mutex> g(m_mutex);
        m_otherdone = true;
    });
    if (when == When::Stale) {
        m_thread.join();
        return;
    }
    // Go on once the other instance waits for a lock (or has ended without one).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_otherlocking || m_otherdone) return;
        }
        // Gives up after 20 seconds and lets the step go on, so a stuck action does not hold this
        // loop forever.
        if (std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::yield();
    }
}

void InterleavingFileOps::changing() {
    std::lock_guard<std::mutex> g(m_mutex);
    ++m_sequence;
    // Only the first change after the action started matters; later ones just advance the
    // sequence.
    if (m_fired && m_firstotherchange < 0 && std::this_thread::get_id() == m_otherid)
        m_firstotherchange = m_sequence;
}

void InterleavingFileOps::released() {
    std::lock_guard<std::mutex> g(m_mutex);
    ++m_sequence;
    if (m_fired && m_firstrelease < 0 && onarmingthread()) m_firstrelease = m_sequence;
}

bool InterleavingFileOps::before(Call call, const QString&, const QString&) {
    // A cleanup is not a step: it runs inside the undo of a failed one.
    if (call != Call::RemoveQuietly) step(call == Call::Holds ? Call::ReadAll : call);
    if (ischange(call)) changing();
    if (call == Call::LockDir && !onarmingthread()) {
        std::lock_guard<std::mutex> g(m_mutex);
        // Noted before the lock is really asked for, since that call may block until the arming
        // thread, waiting in step(), goes on.
        if (std::this_thread::get_id() == m_otherid) m_otherlocking = true;
    }
    return true;
}

std::unique_ptr<DirLock> InterleavingFileOps::held(std::unique_ptr<DirLock> lock, const QString&) {
    if (!onarmingthread()) return lock;
    return std::make_unique<TrackedLock>(*this, std::move(lock));
}

ScopedInterleavingFileOps::ScopedInterleavingFileOps()
    : m_ops(fileops()), m_previous(setfileops(&m_ops)) {}

ScopedInterleavingFileOps::~ScopedInterleavingFileOps() {
    // The action may still be calling through this layer, so it ends before the previous services
    // return and m_ops is destroyed.
    m_ops.finish();
    setfileops(m_previous);
}

} // namespace platform
