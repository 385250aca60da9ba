// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/catalogfile.h"

#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/inifile.h"
#include "storage/paths.h"

namespace catalog {

namespace {

platform::FileOps& fs() {
    return platform::fileops();
}

platform::Error toolarge(const QString& path) {
    return platform::Error(
        QStringLiteral("Файл каталогу завеликий для читання (понад 1 ГіБ): %1").arg(path));
}

// The piece of the bytes read from `path`, whose FileInfo the job holds.
void build(Job& j, QByteArray bytes, const QString& path) {
    FileEntry& e = *j.entry;
    buildpiece(e.piece, j.kind, platform::IniText(std::move(bytes)), j.cabinetdir);
    j.keepable = j.info->isregular;
    if (j.keepable) {
        e.key = keyof(*j.info);
        e.disk = path;
    }
}

// Reads the file at `path` into the job's entry with one open; false when it
// cannot be opened. One there at the last look, or `listed` just now, and
// missing or busy at the open is asked for again.
bool read(Job& j, const QString& path, bool listed) {
    std::optional<platform::FileContents> contents =
        platform::readwithinfosettled(path, listed || !j.entry->disk.isEmpty());
    if (!contents) return false;
    FileEntry& e = *j.entry;
    j.read = true;
    j.info = contents->info;
    e.kept = false; // until it is read whole and has aged
    e.docs.clear(); // they belong to the contents read before
    if (!contents->bytes) {
        forget(e);
        // Not shown as an empty file: the user learns why it is not there.
        if (contents->info.isregular && contents->info.size > platform::maxreadsize)
            throw toolarge(path);
        return true;
    }
    if (j.decodelater) {
        j.held = std::make_unique<QByteArray>(std::move(*contents->bytes));
        j.heldfromentry = path != j.disk;
    } else {
        build(j, std::move(*contents->bytes), path);
    }
    return true;
}

// Whether the answer that the listing of the file's directory gave stands,
// the directory unchanged: then the job is done with one question.
bool stilllisted(Job& j) {
    FileEntry& e = *j.entry;
    std::optional<platform::FileInfo> info = fs().stat(directoryof(j.disk));
    if (!info || !info->isdir || keyof(*info) != *e.listed) return false;
    if (e.disk.isEmpty()) {
        j.info = info; // still missing
        j.done = true;
        return true;
    }
    j.found = take(j, e.disk, std::nullopt);
    j.done = j.found;
    return j.found;
}

// Asks about the directory of a file that is not there as composed, and
// lists it, for the look for another spelling.
void askdirectory(Job& j, const DiskNames& names) {
    const QString dir = directoryof(j.disk);
    j.dirinfo = fs().stat(dir);
    if (!j.dirinfo || !j.dirinfo->isdir || names.keeps(dir, *j.dirinfo)) return;
    try {
        j.direntries = fs().listdir(dir);
    } catch (const platform::Error&) {
        // Listed again, and failing alike, where the answer is used.
    }
}

} // namespace

QString directoryof(const QString& path) {
    return path.left(path.lastIndexOf(platform::separator) + 1);
}

void forget(FileEntry& e) {
    e.kept = false;
    e.piece = Piece();
    e.docs.clear();
    e.disk.clear();
}

bool take(Job& j, const QString& path, std::optional<platform::FileInfo> info) {
    FileEntry& e = *j.entry;
    // A copy that is likely the file still: asked by name, the cheapest question.
    if (!e.kept || e.disk != path) return read(j, path, false);
    if (!info && !(info = fs().stat(path))) return false;
    if (info->isregular && e.key == keyof(*info)) {
        j.info = info;
        j.reused = true;
        return true;
    }
    return read(j, path, false);
}

bool retake(Job& j) {
    return platform::mayunsettle(j.disk) && read(j, j.disk, true);
}

void decode(Job& j) noexcept {
    j.decodelater = false;
    if (!j.held) return;
    QByteArray bytes = std::move(*j.held);
    j.held.reset();
    try {
        build(j, std::move(bytes), j.heldfromentry ? j.entry->disk : j.disk);
    } catch (...) {
        j.error = std::current_exception();
    }
}

void examine(Job& j, const DiskNames& names) noexcept {
    try {
        if (j.entry->listed && stilllisted(j)) return;
        j.entry->listed.reset();
        j.found = take(j, j.disk, std::nullopt);
        if (!j.found) askdirectory(j, names);
    } catch (...) {
        j.error = std::current_exception();
    }
}

} // namespace catalog
