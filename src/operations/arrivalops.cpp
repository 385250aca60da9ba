// SPDX-License-Identifier: GPL-3.0-or-later
// Registration of the files that arrived in a folder by other means.
#include "operations/operations.h"
#include "operations/transaction.h"

#include "catalog/catalogpaths.h"
#include "platform/errors.h"
#include "storage/filelist.h"
#include "storage/inifile.h"

namespace operations {

namespace {

// What the folder's listing and DOC.INI say now.
ArrivalsOutcome look(const QString& folderdir) {
    ArrivalsOutcome out;
    const QStringList files = platform::listfiles(folderdir);
    QStringList sections;
    if (!files.isEmpty()) platform::TIniFile(catalog::docinipath(folderdir)).ReadSections(sections);
    for (const QString& name : files)
        if (!catalog::isdocini(name)) ++out.documents;
    out.arrivals = catalog::findarrivals(folderdir, files, sections);
    // The pass over a folder whose numbers differ shows it afresh, also when
    // nothing was new: a section may have lost its file.
    const qsizetype n = files.size();
    out.rebuild = !out.arrivals.entries.isEmpty() || (n >= 2 && n != sections.size() + 1);
    return out;
}

} // namespace

ArrivalsOutcome registerarrivals(const QString& folderdir) {
    // A first look without the lock: a folder with nothing new, most clicks,
    // costs no lock (on a file server, round trips). Only a write can leave a
    // wrong section, and every write is decided afresh under the lock.
    ArrivalsOutcome out = look(folderdir);
    if (out.arrivals.entries.isEmpty()) return out;

    // The listing, the sections and the write all under the folder's lock: no
    // other instance moves, renames or deletes a file there in between, so no
    // section is written for a file that has just gone or got another name.
    const QString docini = catalog::docinipath(folderdir);
    Transaction tx;
    try {
        tx.lock({docini});
    } catch (const platform::IOError& e) {
        if (e.code() != platform::iocode::pathnotfound) throw;
        platform::listfiles(folderdir); // a missing directory: the listing's own error
        throw;
    }
    out = look(folderdir);
    if (out.arrivals.entries.isEmpty()) return out;
    // All arrivals go into DOC.INI in one write: a thousand scanned pages
    // dropped into a folder cost one rewrite of the file, not a thousand.
    tx.changeini(docini, {}, out.arrivals.entries);
    out.undo = tx.commit(dropped, {docini});
    return out;
}

} // namespace operations
