// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/shown.h"

#include "catalog/catalogpaths.h"
#include "catalog/nodes.h"
#include "platform/errors.h"
#include "storage/inifile.h"
#include "storage/paths.h"

namespace operations {

namespace {

// A value no file can hold (values never hold a line break): asks for "no such key".
const QString absent = QStringLiteral("\n");

// The description the tree shows for `section` of the INI text, or nothing
// when the section is not there.
std::optional<QString> shownas(const platform::IniText& ini, const QString& section) {
    const QString value = ini.value(section, catalog::key::description, absent);
    if (value != absent) return value;
    if (!ini.sections().contains(section, Qt::CaseInsensitive)) return std::nullopt;
    return catalog::itemdefault;
}

// The INI file as it is now. One that is there but cannot be read is the
// error of the write that would follow, never taken for an empty file.
platform::IniText readnow(const QString& inipath) {
    const QString path = platform::diskpath(inipath);
    std::optional<QByteArray> bytes = platform::fileops().readall(path);
    if (!bytes) {
        if (platform::fileops().stat(path)) throw platform::unabletowrite(inipath);
        return {};
    }
    try {
        return platform::IniText(std::move(*bytes));
    } catch (const platform::Error&) {
        throw platform::unabletowrite(inipath);
    }
}

} // namespace

DocumentNow documentnow(const DocumentRef& doc, const QString& description) {
    DocumentNow now;
    const platform::IniText ini = readnow(catalog::docinipath(doc.folderdir));
    now.described = shownas(ini, doc.name) == description;
    now.file = platform::fileops().stat(
        platform::diskpath(catalog::documentpath(doc.folderdir, doc.name)));
    return now;
}

bool filestillmissing(const DocumentRef& doc, const QString& description) {
    const DocumentNow now = documentnow(doc, description);
    return now.described && !now.file;
}

bool foldersectionisthere(const QString& cabinetdir, const QString& section) {
    return shownas(readnow(catalog::folderinipath(cabinetdir)), section).has_value();
}

bool folderisthere(const QString& cabinetdir, const QString& section) {
    if (!foldersectionisthere(cabinetdir, section)) return false;
    const auto dir =
        platform::fileops().stat(platform::diskpath(catalog::folderdir(cabinetdir, section)));
    return dir && dir->isdir;
}

bool stillat(const QString& diskpath, const platform::FileInfo& was) {
    const auto now = platform::fileops().stat(diskpath);
    return now && now->device == was.device && now->inode == was.inode;
}

Outcome documentchangedrefusal(const QString& description) {
    return {description + QLatin1Char('\r') + documentchanged, true};
}

Outcome folderchangedrefusal() {
    return {folderchanged, true};
}

} // namespace operations
