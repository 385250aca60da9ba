// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/interleavingfileops.h"

#include <chrono>

namespace platform {

class InterleavingFileOps::TrackedLock : public DirLock {
  public:
    TrackedLock(InterleavingFileOps& layer, std::unique_ptr<DirLock> inner)
        : m_layer(layer), m_inner(std::move(inner)) {}
    ~TrackedLock() override {
        m_layer.released();
        m_inner.reset();
    }

  private:
    InterleavingFileOps& m_layer;
    std::unique_ptr<DirLock> m_inner;
};

InterleavingFileOps::InterleavingFileOps(FileOps& inner) : m_inner(inner) {}

InterleavingFileOps::~InterleavingFileOps() {
    finish();
}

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
    return m_firstotherchange < 0 || (m_firstrelease >= 0 && m_firstotherchange > m_firstrelease);
}

void InterleavingFileOps::step(Op op) {
    std::function<void()> other;
    When when;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_fired || !m_other || !onarmingthread() || op != m_op || ++m_calls != m_nth) return;
        m_fired = true;
        other = std::move(m_other);
        when = m_when;
    }
    m_thread = std::thread([this, other] {
        {
            std::lock_guard<std::mutex> g(m_mutex);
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
        if (std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::yield();
    }
}

void InterleavingFileOps::changing() {
    std::lock_guard<std::mutex> g(m_mutex);
    ++m_sequence;
    if (m_fired && m_firstotherchange < 0 && std::this_thread::get_id() == m_otherid)
        m_firstotherchange = m_sequence;
}

void InterleavingFileOps::released() {
    std::lock_guard<std::mutex> g(m_mutex);
    ++m_sequence;
    if (m_fired && m_firstrelease < 0 && onarmingthread()) m_firstrelease = m_sequence;
}

std::optional<FileInfo> InterleavingFileOps::stat(const QString& path) {
    step(Op::Stat);
    return m_inner.stat(path);
}

std::optional<QByteArray> InterleavingFileOps::readall(const QString& path) {
    step(Op::ReadAll);
    return m_inner.readall(path);
}

std::vector<DirEntry> InterleavingFileOps::listdir(const QString& path) {
    step(Op::ListDir);
    return m_inner.listdir(path);
}

void InterleavingFileOps::writenew(const QString& path, const QByteArray& bytes, bool flush) {
    step(Op::WriteNew);
    changing();
    m_inner.writenew(path, bytes, flush);
}

void InterleavingFileOps::renamereplace(const QString& from, const QString& to) {
    step(Op::RenameReplace);
    changing();
    m_inner.renamereplace(from, to);
}

void InterleavingFileOps::renamenoreplace(const QString& from, const QString& to) {
    step(Op::RenameNoReplace);
    changing();
    m_inner.renamenoreplace(from, to);
}

void InterleavingFileOps::copynoreplace(const QString& from, const QString& to) {
    step(Op::CopyNoReplace);
    changing();
    m_inner.copynoreplace(from, to);
}

void InterleavingFileOps::removefile(const QString& path) {
    step(Op::RemoveFile);
    changing();
    m_inner.removefile(path);
}

void InterleavingFileOps::makedir(const QString& path) {
    step(Op::MakeDir);
    changing();
    m_inner.makedir(path);
}

void InterleavingFileOps::removedir(const QString& path) {
    step(Op::RemoveDir);
    changing();
    m_inner.removedir(path);
}

std::optional<UnsafeMount> InterleavingFileOps::unsafemount(const QString& dir) {
    return m_inner.unsafemount(dir);
}

std::unique_ptr<DirLock> InterleavingFileOps::lockdir(const QString& dir) {
    step(Op::LockDir);
    if (!onarmingthread()) {
        std::lock_guard<std::mutex> g(m_mutex);
        if (std::this_thread::get_id() == m_otherid) m_otherlocking = true;
    }
    auto lock = m_inner.lockdir(dir);
    if (!onarmingthread()) return lock;
    return std::make_unique<TrackedLock>(*this, std::move(lock));
}

bool InterleavingFileOps::maywrite(const QString& path) {
    step(Op::MayWrite);
    return m_inner.maywrite(path);
}

bool InterleavingFileOps::exists(const QString& path) {
    step(Op::Exists);
    return m_inner.exists(path);
}

std::optional<unsigned> InterleavingFileOps::modebits(const QString& path) {
    step(Op::ModeBits);
    return m_inner.modebits(path);
}

void InterleavingFileOps::setmodebits(const QString& path, unsigned mode) {
    step(Op::SetModeBits);
    changing();
    m_inner.setmodebits(path, mode);
}

// Not a step: a cleanup runs inside the undo of a failed one.
void InterleavingFileOps::removequietly(const QString& path) noexcept {
    changing();
    m_inner.removequietly(path);
}

QString InterleavingFileOps::linktarget(const QString& path) {
    step(Op::LinkTarget);
    return m_inner.linktarget(path);
}

ScopedInterleavingFileOps::ScopedInterleavingFileOps()
    : m_ops(fileops()), m_previous(setfileops(&m_ops)) {}

ScopedInterleavingFileOps::~ScopedInterleavingFileOps() {
    m_ops.finish();
    setfileops(m_previous);
}

} // namespace platform
