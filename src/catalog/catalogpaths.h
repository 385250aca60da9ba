// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How every catalog path is composed: plain concatenation with the platform
// separator, nothing normalised. A cabinet directory is its Path value as read.
#include "catalog/schema.h"
#include "storage/paths.h"

#include <QString>

namespace catalog {

inline QString bookcasepath(const QString& programdir) {
    return programdir + file::bookcase;
}
inline QString snapshotpath(const QString& programdir) {
    return programdir + file::snapshot;
}
inline QString musicdir(const QString& programdir) {
    return programdir + file::music + platform::separator;
}
inline QString folderinipath(const QString& cabinetdir) {
    return cabinetdir + file::folders;
}
inline QString folderdir(const QString& cabinetdir, const QString& section) {
    return cabinetdir + section + platform::separator;
}
// The FOLDER.INI section of the folder at `folderdir` (as folderdir() makes
// it): its last piece, without the separator that ends it.
inline QString foldersection(const QString& folderdir) {
    const bool ended = !folderdir.isEmpty() && platform::isseparator(folderdir.back());
    return platform::namepart(ended ? folderdir.chopped(1) : folderdir);
}
inline QString docinipath(const QString& folderdir) {
    return folderdir + file::documents;
}
// A folder's own catalog file among its listed files, however it is spelled.
inline bool isdocini(const QString& name) {
    return name.compare(file::documents, Qt::CaseInsensitive) == 0;
}
inline QString documentpath(const QString& folderdir, const QString& section) {
    return folderdir + section;
}
inline QString exampleinipath(const QString& cabinetdir) {
    return cabinetdir + file::example;
}
inline QString templatepath(const QString& cabinetdir, const QString& name) {
    return cabinetdir + file::templates + platform::separator + name;
}

} // namespace catalog
