// SPDX-License-Identifier: GPL-3.0-or-later
// New folder and delete folder.
#include "operations/descriptions.h"
#include "operations/operations.h"
#include "operations/shown.h"
#include "operations/transaction.h"

#include "catalog/catalogpaths.h"
#include "catalog/codename.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/paths.h"
#include "storage/sharelock.h"

namespace operations {

namespace {

using platform::fileops;

// A hidden temporary that an interrupted INI write left behind: while the
// directory's lock is held no write of ours is running there, so every one
// found is a leftover.
bool isleftover(const QString& name) {
    return platform::isourtemporary(name);
}

} // namespace

Outcome newfolder(const QString& cabinetdir, const QString& description, const QDateTime& moment) {
    // A cabinet Path without its final separator (or none at all) names no
    // directory to make the folder in: the name would land beside it and the
    // section in the FOLDER.INI of the directory above.
    if (cabinetdir.isEmpty() || !platform::isseparator(cabinetdir.back()))
        throw platform::IOError(platform::iocode::pathnotfound);
    checkdescription(description);
    const QString name = catalog::generatedname(moment);
    Transaction tx;
    tx.lock({catalog::folderinipath(cabinetdir)}); // a missing cabinet: "Path not found"
    // An existing directory of that name is the existing-directory error (183).
    const QString dir = platform::diskpath(catalog::folderdir(cabinetdir, name));
    tx.makedir(dir);
    const QString folders = catalog::folderinipath(cabinetdir);
    tx.writedescription(folders, name, description);
    return {{},
            false,
            tx.commit(description,
                      {folders, catalog::docinipath(catalog::folderdir(cabinetdir, name))}, true)};
}

Outcome deletefolder(const QString& cabinetdir, const QString& section) {
    const QString folder = catalog::folderdir(cabinetdir, section);
    const QString dir = platform::diskpath(folder);
    // Everything below runs under the locks of the cabinet and the folder
    // directory, the ones every INI write there takes: no write to its
    // DOC.INI can come in between the check and the removal, or be undone by
    // putting old bytes back.
    Transaction tx;
    try {
        tx.lock({catalog::folderinipath(cabinetdir), catalog::docinipath(folder)});
    } catch (const platform::IOError& e) {
        if (e.code() != platform::iocode::pathnotfound) throw;
        if (!foldersectionisthere(cabinetdir, section)) return folderchangedrefusal();
        fileops().listdir(dir); // a missing directory: the listing's own error
        throw;
    }
    if (!folderisthere(cabinetdir, section)) return folderchangedrefusal();
    const auto dirinfo = fileops().stat(dir);
    if (!dirinfo) throw platform::IOError(3);

    // Only a directory holding nothing but, at most, its DOC.INI is removed:
    // hidden files and subdirectories count as contents too, our own leftover
    // temporaries do not.
    std::vector<platform::DirEntry> contents, leftovers;
    for (platform::DirEntry& e : fileops().listdir(dir)) {
        if (!e.isregular && platform::issharelock(e.name))
            continue; // the lock we hold, or one going
        (e.isregular && isleftover(e.name) ? leftovers : contents).push_back(std::move(e));
    }
    const bool onlycatalog =
        contents.size() == 1 && contents[0].isregular && catalog::isdocini(contents[0].name);
    if (!contents.empty() && !onlycatalog) return {QStringLiteral("ПАПКА НЕ ПУСТА")};

    const QString docini = onlycatalog ? dir + contents[0].name : QString();
    std::optional<QByteArray> saved;
    if (onlycatalog && !(saved = platform::readsettled(docini, true)))
        throw platform::IOError(platform::iocode::accessdenied);

    // The section is put back only with its directory still in its place.
    const QString folders = catalog::folderinipath(cabinetdir);
    Sections erased;
    tx.erasesection(
        folders, section, [dir, was = *dirinfo] { return stillat(dir, was); }, &erased);
    const QString what = erased.isEmpty() ? QString() : erased.front().value;
    if (saved) tx.removefile(docini, *saved);
    for (const platform::DirEntry& e : leftovers)
        fileops().removefile(dir + e.name);
    // Last: the directory itself.
    tx.removedir(dir);
    return {{}, false, tx.commit(what, {folders}, true)};
}

} // namespace operations
