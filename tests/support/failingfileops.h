// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file layer for tests: forwards to the services in use, but fails the
// chosen operations, so failure paths are tested without relying on
// permissions (tests run as root).
#include "platform/fileops.h"

#include <atomic>

namespace platform {

// Forwards every call to `inner`: a base for test layers that change one or
// two operations. Asked one question at a time (concurrent() stays false).
// readwithinfo() is FileOps' own, made of this layer's stat() and readall(),
// so a layer that changes how files read changes it too.
class ForwardingFileOps : public FileOps {
  public:
    explicit ForwardingFileOps(FileOps& inner) : m_inner(inner) {}

    std::optional<FileInfo> stat(const QString& path) override;
    std::optional<QByteArray> readall(const QString& path) override;
    std::vector<DirEntry> listdir(const QString& path) override;
    bool exists(const QString& path) override;
    using FileOps::writenew;
    void writenew(const QString& path, const QByteArray& bytes, bool flush) override;
    void renamereplace(const QString& from, const QString& to) override;
    void renamenoreplace(const QString& from, const QString& to) override;
    void copynoreplace(const QString& from, const QString& to) override;
    void removefile(const QString& path) override;
    void makedir(const QString& path) override;
    void removedir(const QString& path) override;
    std::unique_ptr<DirLock> lockdir(const QString& dir) override;
    std::optional<UnsafeMount> unsafemount(const QString& dir) override;
    bool maywrite(const QString& path) override;
    QString linktarget(const QString& path) override;
    std::optional<unsigned> modebits(const QString& path) override;
    void setmodebits(const QString& path, unsigned mode) override;
    void removequietly(const QString& path) noexcept override;

  protected:
    FileOps& inner() { return m_inner; }

  private:
    FileOps& m_inner;
};

// Forwards to the real services, but fails the chosen operations with the
// chosen errno (EACCES "cannot write", ENOSPC "disk full", ...). Counts every
// call, on any thread.
class FailingFileOps : public ForwardingFileOps {
  public:
    enum class Op {
        Stat,
        ReadAll,
        ListDir,
        Exists, // a failing call answers false
        WriteNew,
        RenameReplace,
        RenameNoReplace,
        CopyNoReplace,
        RemoveFile,
        MakeDir,
        RemoveDir,
        LockDir,
        MayWrite, // a failing call answers false
        LinkTarget,
        ModeBits, // a failing call answers nothing
        SetModeBits,
        RemoveQuietly, // counted, never failed: a cleanup is never refused
        ReadWithInfo,  // a failing call answers nothing
        Count
    };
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

    std::optional<FileInfo> stat(const QString& path) override;
    std::optional<QByteArray> readall(const QString& path) override;
    std::optional<FileContents> readwithinfo(const QString& path) override;
    std::vector<DirEntry> listdir(const QString& path) override;
    bool exists(const QString& path) override;
    using FileOps::writenew;
    void writenew(const QString& path, const QByteArray& bytes, bool flush) override;
    void renamereplace(const QString& from, const QString& to) override;
    void renamenoreplace(const QString& from, const QString& to) override;
    void copynoreplace(const QString& from, const QString& to) override;
    void removefile(const QString& path) override;
    void makedir(const QString& path) override;
    void removedir(const QString& path) override;
    std::unique_ptr<DirLock> lockdir(const QString& dir) override;
    bool maywrite(const QString& path) override;
    QString linktarget(const QString& path) override;
    std::optional<unsigned> modebits(const QString& path) override;
    void setmodebits(const QString& path, unsigned mode) override;
    void removequietly(const QString& path) noexcept override;

  private:
    struct Rule;
    bool matches(Op op, const QString& path, const QString& other, int* err);
    void check(Op op, const QString& path, const QString& other = {});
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
