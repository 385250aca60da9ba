// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Directory locks as the catalog's writers take them: re-entrant within the
// thread that holds them, and several at once in one fixed order.
//
// An operation takes the locks of every directory it will write before its
// first step and keeps them to its end; the INI writes inside it take the
// same locks again (lockforwrite() does it through here) and find them held,
// so they neither wait for themselves nor let another writer in between.
// Another thread or process still waits, as it did for a single write.
#include "storage/fileops.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace platform {

// The lock of `dir`: when this thread holds it already, a share of that hold
// (nothing taken, nothing waited for); otherwise fileops().lockdir(dir), with
// its bounded wait and its errors. For a change (see LockFor), on a mount that takes no
// writes, it is refused at once (WriteRefused, naming `dir` and the mount's
// missing option). Shares end before the hold they share (scoped, innermost
// first); the hold ends when its own handle goes.
std::unique_ptr<DirLock> lockdirreentrant(const QString& dir, LockFor what = LockFor::Change);

// Whether this thread holds the lock of `dir` (through lockdirreentrant).
bool holdslock(const QString& dir);

// The order in which several locks are taken: each directory once (two
// spellings of one directory, through a link or a trailing separator, count
// as one), sorted by its resolved disk path, so two writers taking
// overlapping sets never wait for each other in a circle.
QStringList lockorder(const QStringList& dirs);

// The locks of several directories, held together; released, last first,
// by release() or the destructor.
class DirLocks {
  public:
    DirLocks() = default;
    ~DirLocks() { release(); }
    DirLocks(DirLocks&&) = default;
    DirLocks& operator=(DirLocks&& other) noexcept;
    DirLocks(const DirLocks&) = delete;
    DirLocks& operator=(const DirLocks&) = delete;

    void add(std::unique_ptr<DirLock> lock) { m_locks.push_back(std::move(lock)); }
    void release() noexcept;
    bool empty() const { return m_locks.empty(); }

  private:
    std::vector<std::unique_ptr<DirLock>> m_locks;
};

// Takes the lock of every directory of `dirs` in lockorder(). When one cannot
// be taken, those taken are released again and the error of the one that
// failed is thrown (see FileOps::lockdir); `failed`, when given, receives its
// index in `dirs`.
DirLocks lockdirs(const QStringList& dirs, int* failed = nullptr);

} // namespace platform
