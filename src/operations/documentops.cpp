// Copy, move, delete, rename and create a document.
#include "operations/descriptions.h"
#include "operations/generatednames.h"
#include "operations/operations.h"
#include "operations/transaction.h"

#include "catalog/catalogpaths.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/fileops.h"
#include "platform/inifile.h"
#include "platform/paths.h"

namespace operations {

namespace {

using platform::diskpath;
using platform::fileops;

const QString alreadyexists = QStringLiteral(" /Документ вже існує/");

bool exists(const QString& diskpath) {
    return fileops().stat(diskpath).has_value();
}

bool isdirectory(const QString& diskpath) {
    const auto info = fileops().stat(diskpath);
    return info && info->isdir;
}

Outcome refused(const QString& text) {
    return {text};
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
    if (exists(target)) return taken;

    Transaction tx;
    try {
        // Flushed to disk before it is reported done, so the section below
        // never names a file whose data a crash could lose.
        tx.copyfile(diskpath(catalog::documentpath(doc.folderdir, doc.name)), target);
    } catch (const platform::IOError& e) {
        return e.code() == 183 ? taken : refused(QStringLiteral("ПОМИЛКА КОПІЮВАННЯ"));
    }
    tx.writedescription(catalog::docinipath(destfolderdir), doc.name, description);
    tx.commit();
    return {};
}

Outcome movedocument(const DocumentRef& doc, const QString& description,
                     const QString& destfolderdir) {
    const QString source = diskpath(catalog::documentpath(doc.folderdir, doc.name));
    const QString target = diskpath(catalog::documentpath(destfolderdir, doc.name));
    const Outcome taken = refused(description + alreadyexists);
    const Outcome failed = refused(QStringLiteral("ПОМИЛКА ПЕРЕМІЩЕННЯ"));
    if (exists(target)) return taken;

    // The source section goes first: a crash between any two steps leaves at
    // worst a file without a section (registration takes it in again), never
    // a section whose file is elsewhere.
    Transaction tx;
    tx.erasesection(catalog::docinipath(doc.folderdir), doc.name);
    bool copied = false;
    try {
        // One step within a file system: nothing copied, the mode bits kept.
        tx.renamefile(source, target);
    } catch (const platform::IOError& e) {
        if (e.code() == 183) return taken;
        if (e.code() != 17) return failed; // 17: another file system
        // A source that could not be removed afterwards is not copied at all.
        const auto info = fileops().stat(source);
        if (info && !info->ownerwritable) return failed;
        try {
            tx.copyfile(source, target); // flushed before the section names it
            copied = true;
        } catch (const platform::IOError& e) {
            return e.code() == 183 ? taken : failed;
        }
    }
    tx.writedescription(catalog::docinipath(destfolderdir), doc.name, description);
    if (copied) {
        // Last: removing the source cannot be taken back.
        try {
            fileops().removefile(source);
        } catch (const platform::IOError&) {
            return failed;
        }
    }
    tx.commit();
    return {};
}

Outcome deletedocument(const DocumentRef& doc) {
    const Outcome failed = refused(QStringLiteral("ПОМИЛКА ЗНИЩЕННЯ"));
    if (!isdirectory(diskpath(doc.folderdir))) return failed;
    const QString file = diskpath(catalog::documentpath(doc.folderdir, doc.name));
    const auto info = fileops().stat(file);
    // A read-only file is not deleted, as on Windows; refused before any write.
    if (info && !info->ownerwritable) return failed;

    Transaction tx;
    tx.erasesection(catalog::docinipath(doc.folderdir), doc.name);
    // A file already gone just loses its section; otherwise removing it is
    // the last step, as it cannot be taken back.
    if (info) {
        try {
            fileops().removefile(file);
        } catch (const platform::IOError&) {
            return failed;
        }
    }
    tx.commit();
    return {};
}

Outcome renamedocument(const DocumentRef& doc, const QString& description,
                       const QDateTime& moment) {
    const QString docini = catalog::docinipath(doc.folderdir);
    const QString ext = extension(doc.name);
    const Outcome failed = refused(QStringLiteral("ПОМИЛКА ЗМІНИ НАЗВИ"));
    checkdescription(description);
    platform::TIniFile ini(docini);
    // A description the file cannot take is refused before the file is touched.
    ini.CheckChange({doc.name}, {{catalog::generatedname(moment) + ext,
                                  QStringLiteral("Description"), description}});

    // The old section goes first, as in a move: a crash between two steps
    // leaves at worst a file without a section (registration takes it in
    // again), never a section whose file has another name by then.
    Transaction tx;
    tx.erasesection(docini, doc.name);
    const QString source = diskpath(catalog::documentpath(doc.folderdir, doc.name));
    const QString name = takefreename(moment, ext, [&](const QString& candidate) {
        tx.renamefile(source, diskpath(catalog::documentpath(doc.folderdir, candidate)));
    });
    if (name.isEmpty()) return failed;
    tx.writedescription(docini, name, description);
    tx.commit();
    return {};
}

Outcome createdocument(const QString& folderdir, const QString& templatefile, const QString& text,
                       const QDateTime& moment) {
    const QString source = diskpath(templatefile);
    checkdescription(text);
    Transaction tx;
    const QString name = takefreename(
        moment, extension(platform::namepart(templatefile)), [&](const QString& candidate) {
            tx.copyfile(source, diskpath(catalog::documentpath(folderdir, candidate)));
        });
    if (name.isEmpty()) return refused(QStringLiteral("ПОМИЛКА СТВОРЕННЯ ДОКУМЕНТА"));
    tx.writedescription(catalog::docinipath(folderdir), name,
                        text + QStringLiteral(" від ") + platform::datetimetext(moment));
    tx.commit();
    return {};
}

} // namespace operations
