// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/failingfileops.h"

#include "platform/errors.h"
#include "platform/fileops_posix.h"

namespace platform {

// ForwardingFileOps

std::optional<FileInfo> ForwardingFileOps::stat(const QString& path) {
    return m_inner.stat(path);
}

std::optional<QByteArray> ForwardingFileOps::readall(const QString& path) {
    return m_inner.readall(path);
}

std::vector<DirEntry> ForwardingFileOps::listdir(const QString& path) {
    return m_inner.listdir(path);
}

bool ForwardingFileOps::exists(const QString& path) {
    return m_inner.exists(path);
}

void ForwardingFileOps::writenew(const QString& path, const QByteArray& bytes, bool flush) {
    m_inner.writenew(path, bytes, flush);
}

void ForwardingFileOps::renamereplace(const QString& from, const QString& to) {
    m_inner.renamereplace(from, to);
}

void ForwardingFileOps::renamenoreplace(const QString& from, const QString& to) {
    m_inner.renamenoreplace(from, to);
}

void ForwardingFileOps::copynoreplace(const QString& from, const QString& to) {
    m_inner.copynoreplace(from, to);
}

void ForwardingFileOps::removefile(const QString& path) {
    m_inner.removefile(path);
}

void ForwardingFileOps::makedir(const QString& path) {
    m_inner.makedir(path);
}

void ForwardingFileOps::removedir(const QString& path) {
    m_inner.removedir(path);
}

std::unique_ptr<DirLock> ForwardingFileOps::lockdir(const QString& dir) {
    return m_inner.lockdir(dir);
}

std::optional<UnsafeMount> ForwardingFileOps::unsafemount(const QString& dir) {
    return m_inner.unsafemount(dir);
}

bool ForwardingFileOps::maywrite(const QString& path) {
    return m_inner.maywrite(path);
}

QString ForwardingFileOps::linktarget(const QString& path) {
    return m_inner.linktarget(path);
}

std::optional<unsigned> ForwardingFileOps::modebits(const QString& path) {
    return m_inner.modebits(path);
}

void ForwardingFileOps::setmodebits(const QString& path, unsigned mode) {
    m_inner.setmodebits(path, mode);
}

void ForwardingFileOps::removequietly(const QString& path) noexcept {
    m_inner.removequietly(path);
}

// FailingFileOps

struct FailingFileOps::Rule {
    Op op;
    int err;
    QString pathpart;
    int times; // calls still to fail; -1: every one
};

FailingFileOps::FailingFileOps(FileOps& inner)
    : ForwardingFileOps(inner), m_rules(new std::vector<Rule>) {}

FailingFileOps::~FailingFileOps() {
    clear();
    delete m_rules;
}

void FailingFileOps::lack(unsigned features) {
    posix::setlacking(features);
}

void FailingFileOps::openelsewhere(const QString& pathpart, int times) {
    posix::pretendopenelsewhere(pathpart, times);
}

void FailingFileOps::fail(Op op, int err, const QString& pathpart, int times) {
    m_rules->push_back({op, err, pathpart, times});
}

void FailingFileOps::clear() {
    m_rules->clear();
    posix::setlacking(0);
    posix::pretendopenelsewhere({}, 0);
}

int FailingFileOps::calls(Op op) const {
    return m_calls[int(op)].load();
}

bool FailingFileOps::matches(Op op, const QString& path, const QString& other, int* err) {
    ++m_calls[int(op)];
    for (Rule& rule : *m_rules) {
        if (rule.op != op || rule.times == 0) continue;
        if (rule.pathpart.isEmpty() || path.contains(rule.pathpart) ||
            (!other.isEmpty() && other.contains(rule.pathpart))) {
            if (rule.times > 0) --rule.times;
            *err = rule.err;
            return true;
        }
    }
    return false;
}

void FailingFileOps::check(Op op, const QString& path, const QString& other) {
    int err = 0;
    if (matches(op, path, other, &err)) raiseioerror(err);
}

std::optional<FileInfo> FailingFileOps::stat(const QString& path) {
    int err = 0;
    if (matches(Op::Stat, path, {}, &err)) return std::nullopt;
    return ForwardingFileOps::stat(path);
}

std::optional<QByteArray> FailingFileOps::readall(const QString& path) {
    int err = 0;
    if (matches(Op::ReadAll, path, {}, &err)) return std::nullopt;
    return ForwardingFileOps::readall(path);
}

std::optional<FileContents> FailingFileOps::readwithinfo(const QString& path) {
    int err = 0;
    if (matches(Op::ReadWithInfo, path, {}, &err)) return std::nullopt;
    return inner().readwithinfo(path); // one call, as the real layer answers it
}

std::vector<DirEntry> FailingFileOps::listdir(const QString& path) {
    check(Op::ListDir, path);
    return ForwardingFileOps::listdir(path);
}

bool FailingFileOps::exists(const QString& path) {
    int err = 0;
    if (matches(Op::Exists, path, {}, &err)) return false;
    return ForwardingFileOps::exists(path);
}

void FailingFileOps::writenew(const QString& path, const QByteArray& bytes, bool flush) {
    check(Op::WriteNew, path);
    ForwardingFileOps::writenew(path, bytes, flush);
}

void FailingFileOps::renamereplace(const QString& from, const QString& to) {
    check(Op::RenameReplace, from, to);
    ForwardingFileOps::renamereplace(from, to);
}

void FailingFileOps::renamenoreplace(const QString& from, const QString& to) {
    check(Op::RenameNoReplace, from, to);
    ForwardingFileOps::renamenoreplace(from, to);
}

void FailingFileOps::copynoreplace(const QString& from, const QString& to) {
    check(Op::CopyNoReplace, from, to);
    ForwardingFileOps::copynoreplace(from, to);
}

void FailingFileOps::removefile(const QString& path) {
    check(Op::RemoveFile, path);
    ForwardingFileOps::removefile(path);
}

void FailingFileOps::makedir(const QString& path) {
    check(Op::MakeDir, path);
    ForwardingFileOps::makedir(path);
}

void FailingFileOps::removedir(const QString& path) {
    check(Op::RemoveDir, path);
    ForwardingFileOps::removedir(path);
}

std::unique_ptr<DirLock> FailingFileOps::lockdir(const QString& dir) {
    check(Op::LockDir, dir);
    return ForwardingFileOps::lockdir(dir);
}

bool FailingFileOps::maywrite(const QString& path) {
    int err = 0;
    if (matches(Op::MayWrite, path, {}, &err)) return false;
    return ForwardingFileOps::maywrite(path);
}

QString FailingFileOps::linktarget(const QString& path) {
    check(Op::LinkTarget, path);
    return ForwardingFileOps::linktarget(path);
}

std::optional<unsigned> FailingFileOps::modebits(const QString& path) {
    int err = 0;
    if (matches(Op::ModeBits, path, {}, &err)) return std::nullopt;
    return ForwardingFileOps::modebits(path);
}

void FailingFileOps::setmodebits(const QString& path, unsigned mode) {
    check(Op::SetModeBits, path);
    ForwardingFileOps::setmodebits(path, mode);
}

void FailingFileOps::removequietly(const QString& path) noexcept {
    ++m_calls[int(Op::RemoveQuietly)];
    ForwardingFileOps::removequietly(path);
}

// ScopedFailingFileOps

ScopedFailingFileOps::ScopedFailingFileOps() : m_ops(fileops()), m_previous(setfileops(&m_ops)) {}

ScopedFailingFileOps::~ScopedFailingFileOps() {
    setfileops(m_previous);
}

} // namespace platform
