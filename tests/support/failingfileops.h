// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file layer for tests: forwards to the services in use, but fails the
// chosen operations, so failure paths are tested without relying on
// permissions (tests run as root).
#include "storage/forwardingfileops.h"

#include <atomic>

namespace platform {

// Forwards to the real services, but fails the chosen operations with the
// chosen errno (EACCES "cannot write", ENOSPC "disk full", ...). Counts every
// call, on any thread.
class FailingFileOps : public ForwardingFileOps {
  public:
    // Exists, MayWrite, ModeBits and ReadWithInfo fail by answering as for a
    // missing file (false, nothing); Holds is a read (ReadAll); RemoveQuietly
    // is counted, never failed: a cleanup is never refused.
    using Op = Call;
    explicit FailingFileOps(FileOps& inner);
    ~FailingFileOps() override;
    FailingFileOps(const FailingFileOps&) = delete;
    FailingFileOps& operator=(const FailingFileOps&) = delete;
    // Fail every call of `op` whose path (either path of a rename or copy)
    // contains `pathpart` (empty: every call). A failing call does not reach
    // the real services; it throws the IOError for `err`, except the
    // questions marked above, which answer as the real ones do when they
    // cannot find the file. A rule for RemoveQuietly is ignored. With
    // `times` >= 0, only that many calls fail.
    void fail(Op op, int err, const QString& pathpart = {}, int times = -1);
    // Makes the real services below act as a file server's mount that lacks
    // `features` (see posix::Lacking), so each fallback runs on a local disk;
    // and pretends that the next `times` renames or removals of a path
    // containing `pathpart` meet a file another workstation holds open
    // (EBUSY). clear() and the destructor undo both.
    void lack(unsigned features);
    void openelsewhere(const QString& pathpart, int times);
    void clear();
    int calls(Op op) const;

  protected:
    bool before(Call call, const QString& path, const QString& other) override;

  private:
    struct Rule;
    bool matches(Op op, const QString& path, const QString& other, int* err);
    std::vector<Rule>* m_rules;
    std::atomic<int> m_calls[int(Op::Count)] = {};
};

// Installs a FailingFileOps over the real services for one scope (tests).
class ScopedFailingFileOps {
  public:
    ScopedFailingFileOps();
    ~ScopedFailingFileOps();
    FailingFileOps& ops() { return m_ops; }
    FailingFileOps* operator->() { return &m_ops; }

  private:
    FailingFileOps m_ops;
    FileOps* m_previous;
};

} // namespace platform
