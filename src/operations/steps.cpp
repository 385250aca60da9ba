// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/steps.h"

#include "catalog/catalogpaths.h"
#include "operations/shown.h"
#include "operations/transaction.h"
#include "operations/undo.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "storage/paths.h"
#include "storage/sharelock.h"

#include <QHashFunctions>
#include <algorithm>
#include <cstring>

namespace operations {

using platform::fileops;

namespace {

// A value no file can hold: asks for "no such key".
const QString absent = QStringLiteral("\n");

bool unchanged(const platform::FileInfo& was, const std::optional<platform::FileInfo>& now) {
    return now && now->device == was.device && now->inode == was.inode && now->size == was.size &&
           now->mtimens == was.mtimens;
}

QString changed(const UndoRecord& r) {
    return r.folder ? undofolderchanged : undochanged;
}

qsizetype textbytes(const Sections& sections) {
    qsizetype n = 0;
    for (const platform::IniEntry& e : sections)
        n += 2 * (e.section.size() + e.key.size() + e.value.size()) + 64;
    return n;
}

} // namespace

QByteArray checksum(const QByteArray& bytes) {
    // 128 bits of two seeded hashes: what an edit of the bytes changes, at
    // memory speed (a cryptographic hash would cost more than the copy).
    QByteArray sum(16 + sizeof(qsizetype), Qt::Uninitialized);
    const size_t a = qHashBits(bytes.constData(), size_t(bytes.size()), 0x9e3779b97f4a7c15u);
    const size_t b = qHashBits(bytes.constData(), size_t(bytes.size()), 0xc2b2ae3d27d4eb4fu);
    const qsizetype n = bytes.size();
    std::memcpy(sum.data(), &a, 8);
    std::memcpy(sum.data() + 8, &b, 8);
    std::memcpy(sum.data() + 16, &n, sizeof n);
    return sum;
}

QByteArray checksumof(const QString& path) {
    // A file too large to read at once has none: without a trash its undo is refused.
    const auto info = fileops().stat(path);
    if (!info || info->size > maxchecksummed) return {};
    const std::optional<QByteArray> bytes = fileops().readall(path);
    return bytes ? checksum(*bytes) : QByteArray();
}

// --- IniDelta

IniDelta IniDelta::of(const platform::IniChange& change) {
    IniDelta d;
    d.existed = change.before.has_value();
    d.afterhash = checksum(change.after);
    const QByteArray before = change.before.value_or(QByteArray());
    const QByteArray& after = change.after;
    const qsizetype shortest = std::min(before.size(), after.size());
    while (d.prefix < shortest && before[d.prefix] == after[d.prefix])
        ++d.prefix;
    // From the start of a line, so that the part only before begins with a
    // whole line (two section names may begin alike).
    d.prefix = QByteArrayView(before).first(d.prefix).lastIndexOf('\n') + 1;
    while (d.suffix < shortest - d.prefix &&
           before[before.size() - 1 - d.suffix] == after[after.size() - 1 - d.suffix])
        ++d.suffix;
    const QByteArrayView bm =
        QByteArrayView(before).sliced(d.prefix, before.size() - d.prefix - d.suffix);
    const QByteArrayView am =
        QByteArrayView(after).sliced(d.prefix, after.size() - d.prefix - d.suffix);
    // A section erased and another appended: the part before ends where the
    // text after begins. Tried at the first few line starts.
    qsizetype split = -1;
    for (qsizetype at = bm.indexOf('\n'), tries = 0; at >= 0 && tries < 8;
         at = bm.indexOf('\n', at + 1), ++tries) {
        const QByteArrayView rest = bm.sliced(at + 1);
        if (!rest.isEmpty() && rest.size() <= am.size() && am.startsWith(rest)) {
            split = at + 1;
            break;
        }
    }
    if (split > 0) {
        d.beforefront = bm.first(split).toByteArray();
        d.middle = bm.size() - split;
        d.afterbacksize = am.size() - d.middle;
    } else {
        d.beforefront = bm.toByteArray();
        d.afterfrontsize = am.size();
    }
    return d;
}

QByteArray IniDelta::before(const QByteArray& after) const {
    QByteArray out;
    out.reserve(after.size() + beforefront.size() + beforeback.size());
    out.append(QByteArrayView(after).first(prefix));
    out.append(beforefront);
    out.append(QByteArrayView(after).sliced(prefix + afterfrontsize, middle));
    out.append(beforeback);
    out.append(QByteArrayView(after).last(suffix));
    return out;
}

qsizetype IniDelta::bytes() const {
    return 128 + beforefront.size() + beforeback.size() + afterhash.size();
}

// --- IniWrite

IniWrite::IniWrite(QString inipath, platform::IniChange change, Sections added, Sections removed,
                   StillTrue puttable)
    : m_inipath(std::move(inipath)), m_delta(IniDelta::of(change)), m_added(std::move(added)),
      m_removed(std::move(removed)), m_puttable(std::move(puttable)) {
    m_change = std::move(change);
}

void IniWrite::rollback() const {
    if (!m_change) return;
    if (!m_puttable || m_puttable()) platform::TIniFile(m_inipath).Restore(*m_change);
}

QString IniWrite::refusal(const UndoRecord& r) const {
    const platform::IniText ini = platform::TIniFile(m_inipath).read();
    for (const platform::IniEntry& e : m_added)
        if (ini.value(e.section, e.key, absent) != e.value) return changed(r);
    const QStringList sections = m_removed.isEmpty() ? QStringList() : ini.sections();
    for (const platform::IniEntry& e : m_removed)
        if (sections.contains(e.section, Qt::CaseInsensitive))
            return r.folder ? undofoldertaken : undonametaken;
    return {};
}

void IniWrite::reverse(Transaction& tx, std::vector<QString>&) const {
    tx.putback(m_inipath, m_delta, m_added, m_removed);
}

std::shared_ptr<const Step> IniWrite::kept() const {
    auto step = std::make_shared<IniWrite>(*this);
    step->m_change.reset();
    step->m_puttable = {};
    return step;
}

qsizetype IniWrite::bytes() const {
    return 128 + 2 * m_inipath.size() + m_delta.bytes() + textbytes(m_added) + textbytes(m_removed);
}

// --- IniPutBack

IniPutBack::IniPutBack(QString inipath, platform::IniChange restored)
    : m_inipath(std::move(inipath)), m_restored(std::move(restored)) {}

void IniPutBack::rollback() const {
    // Writes again what the undone change wrote, while the file is as the undo left it.
    const QString file = platform::diskpath(m_inipath);
    const bool asbefore =
        m_restored.before ? fileops().holds(file, *m_restored.before) : !fileops().stat(file);
    if (asbefore) platform::writelocked(file, m_restored.after);
}

// --- MadeFile

MadeFile::MadeFile(QString path, platform::FileInfo info, QByteArray checksum)
    : m_path(std::move(path)), m_info(info), m_checksum(std::move(checksum)) {}

void MadeFile::rollback() const {
    fileops().removequietly(m_path);
}

namespace {

// Whether `path` holds, by its checksum, the bytes a step wrote.
bool aswritten(const QString& path, const QByteArray& sum) {
    return !sum.isEmpty() && checksumof(path) == sum;
}

} // namespace

QString MadeFile::refusal(const UndoRecord& r) const {
    if (!unchanged(m_info, fileops().stat(m_path))) return changed(r);
    if (!platform::trashfor(m_path) && !aswritten(m_path, m_checksum)) return undonotrash;
    return {};
}

void MadeFile::reverse(Transaction& tx, std::vector<QString>& last) const {
    // Into the trash, so that an edit that left its size and time is never lost.
    if (const auto trash = platform::trashfor(m_path)) {
        try {
            tx.intotrash(platform::reservetrash(m_path, *trash, platform::now()), {});
            return;
        } catch (const platform::IOError&) {
            // The trash cannot take it: removed only as written.
        }
    }
    if (!aswritten(m_path, m_checksum)) throw platform::Error(undonotrash);
    last.push_back(m_path);
}

std::shared_ptr<const Step> MadeFile::kept() const {
    return std::make_shared<MadeFile>(*this);
}

// --- MovedFile

MovedFile::MovedFile(QString from, QString to, platform::FileInfo info, bool copied)
    : m_from(std::move(from)), m_to(std::move(to)), m_info(info), m_copied(copied) {}

void MovedFile::rollback() const {
    if (m_copied)
        fileops().removequietly(m_to); // the source is still there
    else
        fileops().renamenoreplace(m_to, m_from);
}

QString MovedFile::refusal(const UndoRecord& r) const {
    if (!unchanged(m_info, fileops().stat(m_to))) return changed(r);
    return fileops().stat(m_from) ? undonametaken : QString();
}

void MovedFile::reverse(Transaction& tx, std::vector<QString>& last) const {
    if (tx.movefile(m_to, m_from)) last.push_back(m_to); // copied back across file systems
}

std::shared_ptr<const Step> MovedFile::kept() const {
    auto step = std::make_shared<MovedFile>(*this);
    step->m_copied = false;
    return step;
}

// --- MadeDir

MadeDir::MadeDir(QString dir, platform::FileInfo info) : m_dir(std::move(dir)), m_info(info) {}

void MadeDir::rollback() const {
    fileops().removedir(m_dir);
}

namespace {

// Whether a new folder holds nothing the user put there: at most a DOC.INI
// without sections, and our own leftover temporaries.
bool isempty(const QString& dir) {
    for (const platform::DirEntry& e : fileops().listdir(dir)) {
        if (e.isregular && platform::isourtemporary(e.name)) continue;
        if (!e.isregular && platform::issharelock(e.name)) continue; // the lock we hold
        if (!e.isregular || !catalog::isdocini(e.name)) return false;
        if (platform::TIniFile(dir + e.name).read().sectioncount() > 0) return false;
    }
    return true;
}

} // namespace

QString MadeDir::refusal(const UndoRecord&) const {
    const auto now = fileops().stat(m_dir);
    if (!now || !now->isdir || now->inode != m_info.inode || now->device != m_info.device)
        return undofolderchanged;
    return isempty(m_dir) ? QString() : undofoldernotempty;
}

void MadeDir::reverse(Transaction& tx, std::vector<QString>&) const {
    // Emptied of what isempty() allows, its DOC.INI put back should a later step fail.
    for (const platform::DirEntry& e : fileops().listdir(m_dir)) {
        const QString path = m_dir + e.name;
        if (!e.isregular && platform::issharelock(e.name)) continue; // goes with the directory
        if (platform::isourtemporary(e.name)) {
            fileops().removefile(path);
            continue;
        }
        const std::optional<QByteArray> bytes = fileops().readall(path);
        if (!bytes) throw platform::IOError(5);
        tx.removefile(path, *bytes);
    }
    tx.removedir(m_dir);
}

std::shared_ptr<const Step> MadeDir::kept() const {
    return std::make_shared<MadeDir>(*this);
}

// --- RemovedFile

RemovedFile::RemovedFile(QString path, QByteArray bytes)
    : m_path(std::move(path)), m_bytes(std::move(bytes)) {}

void RemovedFile::rollback() const {
    platform::writelocked(m_path, m_bytes);
}

QString RemovedFile::refusal(const UndoRecord&) const {
    return {}; // its directory's step says whether the place is free
}

void RemovedFile::reverse(Transaction& tx, std::vector<QString>&) const {
    fileops().writenew(m_path, m_bytes);
    platform::FileInfo info;
    if (const auto now = fileops().stat(m_path)) info = *now;
    tx.done(std::make_shared<MadeFile>(m_path, info, checksum(m_bytes)));
}

std::shared_ptr<const Step> RemovedFile::kept() const {
    return std::make_shared<RemovedFile>(*this);
}

// --- RemovedDir

RemovedDir::RemovedDir(QString dir) : m_dir(std::move(dir)) {}

void RemovedDir::rollback() const {
    fileops().makedir(m_dir);
}

QString RemovedDir::refusal(const UndoRecord&) const {
    return fileops().stat(m_dir) ? undofoldertaken : QString();
}

void RemovedDir::reverse(Transaction& tx, std::vector<QString>&) const {
    tx.makedir(m_dir);
}

std::shared_ptr<const Step> RemovedDir::kept() const {
    return std::make_shared<RemovedDir>(*this);
}

// --- TrashedFile

TrashedFile::TrashedFile(platform::TrashedFile trashed, platform::FileInfo info, QString folderdir)
    : m_trashed(std::move(trashed)), m_info(info), m_folderdir(std::move(folderdir)) {}

void TrashedFile::rollback() const {
    platform::restorefromtrash(m_trashed);
}

QString TrashedFile::refusal(const UndoRecord&) const {
    if (!m_folderdir.isEmpty()) {
        // Whether its folder directory is still a folder of its cabinet.
        const QString dir = m_folderdir.chopped(1);
        if (!folderisthere(platform::dirpart(dir), platform::namepart(dir)))
            return undofolderchanged;
    }
    // Restored from a file manager, or the trash emptied.
    if (!unchanged(m_info, fileops().stat(m_trashed.file)) || !fileops().stat(m_trashed.info))
        return undonotintrash;
    return fileops().stat(m_trashed.original) ? undonametaken : QString();
}

void TrashedFile::reverse(Transaction& tx, std::vector<QString>& last) const {
    tx.renamefile(m_trashed.file, m_trashed.original); // the trash is on the file's own volume
    last.push_back(m_trashed.info);
}

std::shared_ptr<const Step> TrashedFile::kept() const {
    return std::make_shared<TrashedFile>(*this);
}

// --- StillAbsent

QString StillAbsent::refusal(const UndoRecord& r) const {
    return fileops().exists(m_path) ? (r.folder ? undofoldertaken : undonametaken) : QString();
}

std::shared_ptr<const Step> StillAbsent::kept() const {
    return std::make_shared<StillAbsent>(*this);
}

} // namespace operations
