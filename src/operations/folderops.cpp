// New folder and delete folder.
#include "operations/operations.h"
#include "operations/transaction.h"

#include "catalog/catalogpaths.h"
#include "catalog/codename.h"
#include "platform/errors.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/sharelock.h"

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

void newfolder(const QString& cabinetdir, const QString& description, const QDateTime& moment) {
    // A cabinet Path without its final separator (or none at all) names no
    // directory to make the folder in: the name would land beside it and the
    // section in the FOLDER.INI of the directory above.
    if (cabinetdir.isEmpty() || !platform::isseparator(cabinetdir.back()))
        throw platform::IOError(3);
    const QString name = catalog::generatedname(moment);
    Transaction tx;
    // An existing directory of that name is the existing-directory error (183).
    tx.makedir(platform::diskpath(cabinetdir + name));
    tx.writedescription(catalog::folderinipath(cabinetdir), name, description);
    tx.commit();
}

Outcome deletefolder(const QString& cabinetdir, const QString& section) {
    const QString dir = platform::diskpath(catalog::folderdir(cabinetdir, section));
    // Everything below runs under the folder directory's lock, the one every
    // INI write there takes: no write to its DOC.INI can come in between the
    // check and the removal, or be undone by putting old bytes back.
    std::unique_ptr<platform::DirLock> lock;
    try {
        lock = fileops().lockdir(dir);
    } catch (const platform::IOError&) {
        fileops().listdir(dir); // a missing directory: the listing's own error
        throw;
    }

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
    if (onlycatalog && !(saved = platform::readsettled(docini, true))) throw platform::IOError(5);

    Transaction tx; // after the lock: its undo runs while the lock is still held
    tx.erasesection(catalog::folderinipath(cabinetdir), section);
    if (saved) {
        fileops().removefile(docini);
        // Put back without taking the lock again: this process holds it.
        tx.done([docini, bytes = *saved] { platform::writeatomic(docini, bytes); });
    }
    for (const platform::DirEntry& e : leftovers)
        fileops().removefile(dir + e.name);
    // Last: the directory itself.
    fileops().removedir(dir);
    tx.commit();
    return {};
}

} // namespace operations
