// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/dirlocks.h"

#include "platform/errors.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace platform {

namespace {

// The directory as the kernel names it: links resolved, no trailing
// separator. A directory that cannot be resolved (missing) keeps its
// cleaned spelling; its lock fails anyway.
QString lockkey(const QString& dir) {
    const QString resolved = QFileInfo(dir).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(dir) : resolved;
}

struct Hold {
    QString key;
    int shares = 0;
};

// The locks this thread holds. Another thread has its own list, so it waits
// for the kernel's lock like another process does.
thread_local std::vector<Hold> holds;

std::vector<Hold>::iterator findhold(const QString& key) {
    return std::find_if(holds.begin(), holds.end(), [&](const Hold& h) { return h.key == key; });
}

// The hold itself (owning the kernel's lock) or a share of it.
class ReentrantLock : public DirLock {
  public:
    ReentrantLock(QString key, std::unique_ptr<DirLock> held)
        : m_key(std::move(key)), m_held(std::move(held)) {}
    ~ReentrantLock() override {
        const auto hold = findhold(m_key);
        if (hold == holds.end()) return;
        if (m_held)
            holds.erase(hold); // the kernel's lock goes with m_held, just after
        else
            --hold->shares;
    }

  private:
    QString m_key;
    std::unique_ptr<DirLock> m_held; // empty for a share
};

} // namespace

std::unique_ptr<DirLock> lockdirreentrant(const QString& dir, LockFor what) {
    QString key = lockkey(dir);
    if (const auto hold = findhold(key); hold != holds.end()) {
        ++hold->shares;
        return std::make_unique<ReentrantLock>(std::move(key), nullptr);
    }
    // A mount whose cache could hand a writer a replaced file's old contents
    // takes no writes at all; the load has told the user why at length.
    if (const auto mount = what == LockFor::Change ? fileops().unsafemount(dir) : std::nullopt)
        throw WriteRefused(unsafemountrefusal(dir, *mount));
    auto held = fileops().lockdir(dir);
    holds.push_back({key, 0});
    return std::make_unique<ReentrantLock>(std::move(key), std::move(held));
}

bool holdslock(const QString& dir) {
    return findhold(lockkey(dir)) != holds.end();
}

namespace {

struct Keyed {
    QString key;
    int index;
};

std::vector<Keyed> keyedorder(const QStringList& dirs) {
    std::vector<Keyed> order;
    for (int i = 0; i < dirs.size(); ++i) {
        QString key = lockkey(dirs[i]);
        const bool seen =
            std::any_of(order.begin(), order.end(), [&](const Keyed& k) { return k.key == key; });
        if (!seen) order.push_back({std::move(key), i});
    }
    std::sort(order.begin(), order.end(),
              [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    return order;
}

} // namespace

QStringList lockorder(const QStringList& dirs) {
    QStringList out;
    for (const Keyed& k : keyedorder(dirs))
        out << dirs[k.index];
    return out;
}

DirLocks& DirLocks::operator=(DirLocks&& other) noexcept {
    if (this != &other) {
        release();
        m_locks = std::move(other.m_locks);
    }
    return *this;
}

void DirLocks::release() noexcept {
    while (!m_locks.empty())
        m_locks.pop_back();
}

DirLocks lockdirs(const QStringList& dirs, int* failed) {
    DirLocks locks;
    for (const Keyed& k : keyedorder(dirs)) {
        try {
            locks.add(lockdirreentrant(dirs[k.index]));
        } catch (...) {
            if (failed) *failed = k.index;
            throw; // `locks` lets go of the ones taken, last first
        }
    }
    return locks;
}

} // namespace platform
