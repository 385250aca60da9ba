// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/forwardingfileops.h"

namespace platform {

// Passes each file operation to the layer below, m_inner, after first telling before() which call
// it is and on which paths. For the calls isquestion() lists, a false from before() gives the
// caller the empty or false answer and m_inner is not asked. For the others that result is
// dropped, so only an exception from before() can keep them from m_inner. A lock takes one more
// step on its way back, through held().
bool ForwardingFileOps::isquestion(Call call) {
    switch (call) {
    case Call::Stat:
    case Call::ReadAll:
    case Call::ReadWithInfo:
    case Call::Holds:
    case Call::Exists:
    case Call::MayWrite:
    case Call::ModeBits:
        return true;
    default:
        return false;
    }
}

// ListDir, LockDir and LinkTarget are in neither list, so a call that is not a change is not
// thereby a question.
bool ForwardingFileOps::ischange(Call call) {
    switch (call) {
    case Call::WriteNew:
    case Call::RenameReplace:
    case Call::RenameNoReplace:
    case Call::CopyNoReplace:
    case Call::RemoveFile:
    case Call::MakeDir:
    case Call::RemoveDir:
    case Call::SetModeBits:
    case Call::RemoveQuietly:
        return true;
    default:
        return false;
    }
}

// True lets the call go on; this version lets every call through and looks at neither the call nor
// its paths.
bool ForwardingFileOps::before(Call, const QString&, const QString&) {
    return true;
}

// Owns the lock while it runs, and what it returns is what the caller of lockdir() gets; here that
// is the same lock, unchanged.
std::unique_ptr<DirLock> ForwardingFileOps::held(std::unique_ptr<DirLock> lock, const QString&) {
    return lock;
}

std::optional<FileInfo> ForwardingFileOps::stat(const QString& path) {
    if (!before(Call::Stat, path, {})) return std::nullopt;
    return m_inner.stat(path);
}

std::optional<QByteArray> ForwardingFileOps::readall(const QString& path) {
    if (!before(Call::ReadAll, path, {})) return std::nullopt;
    return m_inner.readall(path);
}

std::optional<FileContents> ForwardingFileOps::readwithinfo(const QString& path) {
    if (!before(Call::ReadWithInfo, path, {})) return std::nullopt;
    return m_inner.readwithinfo(path); // one call, as the layer below answers it
}

// A refused call answers false, just as differing contents would; before() sees the path but not
// the bytes.
bool ForwardingFileOps::holds(const QString& path, const QByteArray& bytes) {
    if (!before(Call::Holds, path, {})) return false;
    return m_inner.holds(path, bytes);
}

// The result of before() is not looked at: a false still lists the directory, and only an
// exception stops it.
std::vector<DirEntry> ForwardingFileOps::listdir(const QString& path) {
    before(Call::ListDir, path, {});
    return m_inner.listdir(path);
}

bool ForwardingFileOps::exists(const QString& path) {
    if (!before(Call::Exists, path, {})) return false;
    return m_inner.exists(path);
}

void ForwardingFileOps::writenew(const QString& path, const QByteArray& bytes, bool flush) {
    before(Call::WriteNew, path, {});
    m_inner.writenew(path, bytes, flush);
}

// Both paths go to before(), source first; calls on a single path leave the second one empty.
void ForwardingFileOps::renamereplace(const QString& from, const QString& to) {
    before(Call::RenameReplace, from, to);
    m_inner.renamereplace(from, to);
}

void ForwardingFileOps::renamenoreplace(const QString& from, const QString& to) {
    before(Call::RenameNoReplace, from, to);
    m_inner.renamenoreplace(from, to);
}

void ForwardingFileOps::copynoreplace(const QString& from, const QString& to) {
    before(Call::CopyNoReplace, from, to);
    m_inner.copynoreplace(from, to);
}

void ForwardingFileOps::removefile(const QString& path) {
    before(Call::RemoveFile, path, {});
    m_inner.removefile(path);
}

void ForwardingFileOps::makedir(const QString& path) {
    before(Call::MakeDir, path, {});
    m_inner.makedir(path);
}

void ForwardingFileOps::removedir(const QString& path) {
    before(Call::RemoveDir, path, {});
    m_inner.removedir(path);
}

// before() runs while the lock is not yet taken, held() once m_inner has returned it.
std::unique_ptr<DirLock> ForwardingFileOps::lockdir(const QString& dir) {
    before(Call::LockDir, dir, {});
    return held(m_inner.lockdir(dir), dir);
}

bool ForwardingFileOps::maywrite(const QString& path) {
    if (!before(Call::MayWrite, path, {})) return false;
    return m_inner.maywrite(path);
}

QString ForwardingFileOps::linktarget(const QString& path) {
    before(Call::LinkTarget, path, {});
    return m_inner.linktarget(path);
}

std::optional<unsigned> ForwardingFileOps::modebits(const QString& path) {
    if (!before(Call::ModeBits, path, {})) return std::nullopt;
    return m_inner.modebits(path);
}

void ForwardingFileOps::setmodebits(const QString& path, unsigned mode) {
    before(Call::SetModeBits, path, {});
    m_inner.setmodebits(path, mode);
}

// An exception leaving a noexcept function would end the program, so whatever before() throws is
// caught here.
void ForwardingFileOps::removequietly(const QString& path) noexcept {
    try {
        before(Call::RemoveQuietly, path, {});
    } catch (...) {
        // A cleanup is never refused.
    }
    // Outside the try block, so the removal is still passed on after before() has thrown.
    m_inner.removequietly(path);
}

} // namespace platform
