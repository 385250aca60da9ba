// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file layer that forwards every call to another, with one hook before
// each call: the base of every layer that watches, slows down or fails
// chosen calls (the tests', the benchmarks', the torture's), so that none
// repeats the member list and a member added to FileOps is forwarded here,
// once.
#include "storage/fileops.h"

#include <QString>
#include <memory>

namespace platform {

class ForwardingFileOps : public FileOps {
  public:
    // The calls, as the hook is told them.
    enum class Call {
        Stat,
        ReadAll,
        ListDir,
        Exists,
        WriteNew,
        RenameReplace,
        RenameNoReplace,
        CopyNoReplace,
        RemoveFile,
        MakeDir,
        RemoveDir,
        LockDir,
        MayWrite,
        LinkTarget,
        ModeBits,
        SetModeBits,
        RemoveQuietly,
        ReadWithInfo,
        Holds,
        Count
    };
    // Whether a call only asks (and so can answer "not found" without the
    // layer below), and whether it changes the disk.
    static bool isquestion(Call call);
    static bool ischange(Call call);

    explicit ForwardingFileOps(FileOps& inner) : m_inner(inner) {}

    // One question at a time unless a layer says otherwise: a hook need not
    // be safe on several threads.
    bool concurrent() const override { return false; }
    bool onfileserver(const QString& path) override { return m_inner.onfileserver(path); }
    std::optional<UnsafeMount> unsafemount(const QString& dir) override {
        return m_inner.unsafemount(dir);
    }
    std::optional<FileInfo> stat(const QString& path) override;
    std::optional<QByteArray> readall(const QString& path) override;
    std::optional<FileContents> readwithinfo(const QString& path) override;
    bool holds(const QString& path, const QByteArray& bytes) override;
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

  protected:
    // Runs before each call, with its path (and the second path of a rename
    // or copy in `other`). Throwing fails the call before it reaches the
    // layer below (a cleanup, removequietly, is never failed: what it throws
    // is passed over); false answers a question as the layer below answers
    // for a file it cannot find, without asking it. The default lets all through.
    virtual bool before(Call call, const QString& path, const QString& other);
    // What lockdir() hands out for the lock taken below: a layer may wrap it,
    // to see when it is released.
    virtual std::unique_ptr<DirLock> held(std::unique_ptr<DirLock> lock, const QString& dir);
    FileOps& inner() const { return m_inner; }

  private:
    FileOps& m_inner;
};

} // namespace platform
