// SPDX-License-Identifier: GPL-3.0-or-later
// Copy, move, delete, rename and create a document.
#include "operations/descriptions.h"
#include "operations/generatednames.h"
#include "operations/operations.h"
#include "operations/shown.h"
#include "operations/transaction.h"

#include "catalog/catalogpaths.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/inifile.h"
#include "storage/paths.h"
#include "storage/trash.h"

namespace operations {

namespace {

using platform::diskpath;
using platform::fileops;
namespace iocode = platform::iocode;

const QString alreadyexists = QStringLiteral(" /Документ вже існує/");

bool exists(const QString& diskpath) {
    return fileops().stat(diskpath).has_value();
}

Outcome refused(const QString& text) {
    return {text};
}

// What a trashed document's .trashinfo keeps besides its place, so that it
// can be given back its section and description.
platform::TrashKeys trashkeys(const DocumentRef& doc, const QString& description) {
    return {{QStringLiteral("X-Foldarium-Description"), description},
            {QStringLiteral("X-Foldarium-Folder"), diskpath(doc.folderdir)}};
}

// Takes the transaction's locks of the folders' DOC.INI files, those of
// `readfolders` (some of them) only when they can be had (see
// Transaction::lock). A folder directory that is missing gives false, with
// no lock kept.
bool lockfolders(Transaction& tx, const QStringList& folderdirs,
                 const QStringList& readfolders = {}) {
    QStringList inipaths, readonly;
    for (const QString& dir : folderdirs)
        inipaths << catalog::docinipath(dir);
    for (const QString& dir : readfolders)
        readonly << catalog::docinipath(dir);
    try {
        tx.lock(inipaths, readonly);
    } catch (const platform::IOError& e) {
        if (e.code() != iocode::pathnotfound) throw;
        return false;
    }
    return true;
}

// Takes the locks of a copy or move and checks the document: nothing when it
// may go on; otherwise the outcome, with no lock kept. A missing destination
// directory is `destmissing`, once the document is found as shown. A copy
// (`sourceread`) only reads the document's folder: it copies out of one this
// user may not write too.
std::optional<Outcome> lockandcheck(Transaction& tx, const DocumentRef& doc,
                                    const QString& description, const QString& destfolderdir,
                                    const Outcome& destmissing, DocumentNow& now,
                                    bool sourceread = false) {
    const QStringList read = sourceread ? QStringList{doc.folderdir} : QStringList();
    if (!lockfolders(tx, {doc.folderdir, destfolderdir}, read)) {
        if (!lockfolders(tx, {doc.folderdir}, read)) return documentchangedrefusal(description);
        return documentnow(doc, description).asshown() ? destmissing
                                                       : documentchangedrefusal(description);
    }
    now = documentnow(doc, description);
    if (!now.asshown()) return documentchangedrefusal(description);
    return std::nullopt;
}

Outcome done(std::shared_ptr<const UndoRecord> r) {
    return {{}, false, std::move(r)};
}

// The last full stop of a file name and everything after it; nothing without one.
QString extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

Outcome copydocument(const DocumentRef& doc, const QString& description,
                     const QString& destfolderdir) {
    const QString target = diskpath(catalog::documentpath(destfolderdir, doc.name));
    const Outcome taken = refused(description + QLatin1Char('\r') + alreadyexists);
    const Outcome failed = refused(QStringLiteral("ПОМИЛКА КОПІЮВАННЯ"));

    Transaction tx;
    DocumentNow now;
    if (const auto refusal = lockandcheck(tx, doc, description, destfolderdir, failed, now, true))
        return *refusal;
    if (exists(target)) return taken;
    try {
        // Flushed to disk before it is reported done, so the section below
        // never names a file whose data a crash could lose.
        tx.copyfile(diskpath(catalog::documentpath(doc.folderdir, doc.name)), target);
    } catch (const platform::IOError& e) {
        return e.code() == iocode::alreadyexists ? taken : failed;
    }
    const QString destini = catalog::docinipath(destfolderdir);
    tx.writedescription(destini, doc.name, description);
    return done(tx.commit(description, {destini}));
}

Outcome movedocument(const DocumentRef& doc, const QString& description,
                     const QString& destfolderdir) {
    const QString source = diskpath(catalog::documentpath(doc.folderdir, doc.name));
    const QString target = diskpath(catalog::documentpath(destfolderdir, doc.name));
    const Outcome taken = refused(description + alreadyexists);
    const Outcome failed = refused(QStringLiteral("ПОМИЛКА ПЕРЕМІЩЕННЯ"));

    Transaction tx;
    DocumentNow now;
    if (const auto refusal = lockandcheck(tx, doc, description, destfolderdir, failed, now))
        return *refusal;
    if (exists(target)) return taken;

    // The source section goes first: a crash between any two steps leaves at
    // worst a file without a section (registration takes it in again), never
    // a section whose file is elsewhere. Put back only with the file back in
    // its place.
    const platform::FileInfo file = *now.file;
    const QString sourceini = catalog::docinipath(doc.folderdir);
    const QString destini = catalog::docinipath(destfolderdir);
    tx.erasesection(sourceini, doc.name, [source, file] { return stillat(source, file); });
    bool copied = false;
    try {
        // One step within a file system: nothing copied, the mode bits kept.
        tx.renamefile(source, target);
    } catch (const platform::IOError& e) {
        if (e.code() == iocode::alreadyexists) return taken;
        if (e.code() != iocode::notsamedevice) return failed;
        // A source that could not be removed afterwards is not copied at all.
        if (!file.ownerwritable) return failed;
        try {
            tx.copymove(source, target); // flushed before the section names it
            copied = true;
        } catch (const platform::IOError& e) {
            return e.code() == iocode::alreadyexists ? taken : failed;
        }
    }
    tx.writedescription(destini, doc.name, description);
    if (copied) {
        // Last: removing the source cannot be taken back.
        try {
            fileops().removefile(source);
        } catch (const platform::IOError&) {
            return failed;
        }
    }
    return done(tx.commit(description, {sourceini, destini}));
}

DeleteOutcome deletedocument(const DocumentRef& doc, const QString& description, DeleteMode mode) {
    DeleteOutcome failed, notrash, changed;
    failed.refusal = QStringLiteral("ПОМИЛКА ЗНИЩЕННЯ");
    notrash.refusal =
        QStringLiteral("ДОКУМЕНТ НЕ МОЖНА ПЕРЕМІСТИТИ В КОШИК. ЗНИЩИТИ ЙОГО НАЗАВЖДИ?");
    notrash.notrash = true;
    static_cast<Outcome&>(changed) = documentchangedrefusal(description);
    Transaction tx;
    if (!lockfolders(tx, {doc.folderdir})) return changed;
    const DocumentNow now = documentnow(doc, description);
    // A section whose file is missing may go: it names nothing to lose.
    if (!now.described || (now.file && !now.file->isregular)) return changed;
    // A read-only file is not deleted, as on Windows; refused before any write.
    if (now.file && !now.file->ownerwritable) return failed;

    const QString file = diskpath(catalog::documentpath(doc.folderdir, doc.name));
    const std::optional<platform::FileInfo> was = now.file;
    // The trash is found (and made) before anything of the catalog changes.
    std::optional<platform::TrashDir> trash;
    if (was && mode == DeleteMode::ToTrash && !(trash = platform::trashfor(file))) return notrash;
    const QString docini = catalog::docinipath(doc.folderdir);
    tx.erasesection(docini, doc.name,
                    [file, was] { return was ? stillat(file, *was) : !exists(file); });
    // The file's move or removal is the last step, so a refusal before it
    // puts the section back.
    DeleteOutcome outcome;
    if (was && trash) {
        try {
            outcome.trashed =
                platform::reservetrash(file, *trash, platform::now(), trashkeys(doc, description));
        } catch (const platform::IOError&) {
            return notrash; // the trash cannot take it
        }
        try {
            tx.intotrash(*outcome.trashed, doc.folderdir);
        } catch (const platform::IOError& e) {
            return e.code() == iocode::notsamedevice ? notrash : failed;
        }
    } else if (was) {
        try {
            tx.lose(file); // nothing to bring back
        } catch (const platform::IOError&) {
            return failed;
        }
    } else {
        // Its section comes back only while no file has taken the name.
        tx.done(std::make_shared<StillAbsent>(file));
    }
    outcome.undo = tx.commit(description, {docini});
    return outcome;
}

Outcome renamedocument(const DocumentRef& doc, const QString& shown, const QString& description,
                       const QDateTime& moment) {
    const QString docini = catalog::docinipath(doc.folderdir);
    const QString ext = extension(doc.name);
    const Outcome failed = refused(QStringLiteral("ПОМИЛКА ЗМІНИ НАЗВИ"));
    checkdescription(description);
    Transaction tx;
    if (!lockfolders(tx, {doc.folderdir})) return documentchangedrefusal(shown);
    const DocumentNow now = documentnow(doc, shown);
    if (!now.asshown()) return documentchangedrefusal(shown);
    // A description the file cannot take is refused before the file is touched.
    platform::TIniFile(docini).CheckChange({doc.name}, {{catalog::generatedname(moment) + ext,
                                                         catalog::key::description, description}});

    // The old section goes first, as in a move: a crash between two steps
    // leaves at worst a file without a section (registration takes it in
    // again), never a section whose file has another name by then.
    const QString source = diskpath(catalog::documentpath(doc.folderdir, doc.name));
    tx.erasesection(docini, doc.name, [source, file = *now.file] { return stillat(source, file); });
    const QString name = takefreename(moment, ext, [&](const QString& candidate) {
        tx.renamefile(source, diskpath(catalog::documentpath(doc.folderdir, candidate)));
    });
    if (name.isEmpty()) return failed;
    tx.writedescription(docini, name, description);
    return done(tx.commit(description, {docini}));
}

namespace {

// The cabinet directory and section of a folder directory (cabinet + section + separator).
std::pair<QString, QString> folderplace(const QString& folderdir) {
    const QString dir = folderdir.chopped(folderdir.isEmpty() ? 0 : 1);
    return {platform::dirpart(dir), platform::namepart(dir)};
}

} // namespace

Outcome createdocument(const QString& folderdir, const QString& templatefile, const QString& text,
                       const QDateTime& moment) {
    const QString source = diskpath(templatefile);
    checkdescription(text);
    Transaction tx;
    if (!lockfolders(tx, {folderdir})) return folderchangedrefusal();
    const auto [cabinetdir, section] = folderplace(folderdir);
    if (!folderisthere(cabinetdir, section)) return folderchangedrefusal();
    const QString name = takefreename(
        moment, extension(platform::namepart(templatefile)), [&](const QString& candidate) {
            tx.copyfile(source, diskpath(catalog::documentpath(folderdir, candidate)));
        });
    if (name.isEmpty()) return refused(QStringLiteral("ПОМИЛКА СТВОРЕННЯ ДОКУМЕНТА"));
    const QString docini = catalog::docinipath(folderdir);
    const QString description = text + QStringLiteral(" від ") + platform::datetimetext(moment);
    tx.writedescription(docini, name, description);
    return done(tx.commit(description, {docini}));
}

} // namespace operations
