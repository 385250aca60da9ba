// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The disk side of every document and folder operation, each all or nothing:
// when one returns a refusal or throws, every catalog file and directory is as
// it was before the call. Paths are catalog paths (as pathlist holds them);
// nothing here shows a window, asks a question or reads a global.
//
// Expected refusals come back as an Outcome whose text is the exact text of
// the warning box the window shows (one OK button). Errors are thrown as
// platform::Error with the system's texts ("Unable to write to <path>", the
// I/O errors), for the default error box. A description holding a character
// that Windows-1251 cannot store (rename, create, new folder) throws, before
// anything changes, an error naming that character (see checkdescription).
//
// Another instance (or workstation) may change the catalog while a window
// shows it. So each operation first takes the locks of every directory it
// will write and keeps them to its end (no other instance writes there in
// between), then checks, before anything changes, that what it acts on is
// what the user saw: the document's section is in its folder's DOC.INI with
// the description shown and its file is a regular file; for a command on a
// folder, that the folder's section and directory are there. When not,
// nothing changes and the outcome is `changed`: the window tells the user
// and the tree is rebuilt to show the catalog as it is now.
#include "catalog/arrivals.h"
#include "operations/undo.h"
#include "storage/trash.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace operations {

struct Outcome {
    QString refusal;      // empty when the operation was done
    bool changed = false; // refused as the catalog is no longer what the window shows
    // Done: what it changed, to take it back (see undo.h); none for a
    // permanent delete.
    std::shared_ptr<const UndoRecord> undo{};
    bool done() const { return refusal.isEmpty(); }
};

// The texts of a `changed` refusal (a document's follows its description and a CR).
inline const QString documentchanged =
    QStringLiteral("Документ тим часом змінено, переміщено або знищено іншим користувачем чи в "
                   "іншому вікні програми. Дерево документів оновлено.");
inline const QString folderchanged =
    QStringLiteral("Папку тим часом змінено або знищено іншим користувачем чи в іншому вікні "
                   "програми. Дерево документів оновлено.");

// A document of the catalog: its file is folderdir + name, its entry the
// section `name` of folderdir's DOC.INI.
struct DocumentRef {
    QString folderdir; // ends in a separator
    QString name;
};

// Copies the document into `destfolderdir` under its own name (the copy is on
// disk before its section names it), then appends its section there with
// `description`, the text the window showed for it. Refused, with nothing
// changed: the document is not as shown (`changed`), a file of that name
// exists there (the description, CR, " /Документ вже існує/"), or the copy
// fails, the destination directory missing included ("ПОМИЛКА КОПІЮВАННЯ").
// A DOC.INI that cannot be written throws its error with the copy removed again.
Outcome copydocument(const DocumentRef& doc, const QString& description,
                     const QString& destfolderdir);

// Moves the document into `destfolderdir`: its section is erased at the
// source, the file moved without replacing anything (one rename within a file
// system; across file systems a flushed copy, and the source removed only
// after the destination section is written), the section appended there with
// `description`, the text the window showed for it. Refused, with nothing
// changed: the document is not as shown (`changed`), a file of that name exists there (the
// description immediately followed by " /Документ вже існує/"), or the file
// cannot be moved or its source removed ("ПОМИЛКА ПЕРЕМІЩЕННЯ"). Either
// DOC.INI failing to be written throws its error with nothing changed.
Outcome movedocument(const DocumentRef& doc, const QString& description,
                     const QString& destfolderdir);

enum class DeleteMode {
    ToTrash,     // the file goes into the desktop's trash of its volume
    Permanently, // the file is deleted
};

struct DeleteOutcome : Outcome {
    // Refused because the file's volume has no trash this user can use (or
    // the trash could not take the file): nothing changed, and `refusal` is
    // the question whether to delete permanently instead (Yes/No).
    bool notrash = false;
    // Where the file went and what its .trashinfo says, for putting it back;
    // nothing when it was deleted permanently or was already gone. A
    // permanent delete leaves no `undo` (see undo.h); the section of a file
    // already gone comes back only while no file has its name.
    std::optional<platform::TrashedFile> trashed;
};

// Erases the document's section and moves its file into the trash (or
// deletes it, `mode` Permanently); a section whose file is missing (its
// folder there) just goes, as there is nothing to lose. The trashed file's .trashinfo keeps its
// description (X-Foldarium-Description) and its folder (X-Foldarium-Folder),
// and a file manager restores it into its folder directory, where it is
// registered as any arrival. Refused, with nothing changed: its section is
// not there with `description`, the text the window showed, or its name is
// not a regular file (`changed`); the file cannot
// be deleted or moved (read-only, busy) or the folder directory is missing
// ("ПОМИЛКА ЗНИЩЕННЯ"); no trash (see DeleteOutcome::notrash). A DOC.INI
// that cannot be written throws its error with the file still there.
DeleteOutcome deletedocument(const DocumentRef& doc, const QString& description,
                             DeleteMode mode = DeleteMode::ToTrash);

// Gives the document, shown as `shown`, the description `description` and a file name generated
// from `moment` (the next free second's name when taken, up to a minute on)
// with its old extension; its section moves to the new name, at the end of
// DOC.INI, in one write. A description the INI layer cannot write, or a
// DOC.INI it cannot write, is thrown before anything changes; a write that
// fails after the rename throws with the file's old name given back. Refused,
// with nothing changed: the document is not as shown (`changed`), the file
// cannot be renamed, or every name of the minute is taken ("ПОМИЛКА ЗМІНИ НАЗВИ").
Outcome renamedocument(const DocumentRef& doc, const QString& shown, const QString& description,
                       const QDateTime& moment);

// Copies `templatefile` into `folderdir` under a name generated from `moment`
// (the next free second's name when taken, up to a minute on) with the
// template's extension, then appends its section with `text` + " від " + the
// date-time text of `moment` (the moment itself, whichever name was free).
// Refused, with nothing changed: the folder's section (in the FOLDER.INI of
// the directory above `folderdir`) or its directory is gone (`changed`), the
// copy fails (the template missing, ...) or no name is free ("ПОМИЛКА
// СТВОРЕННЯ ДОКУМЕНТА").
// A DOC.INI that cannot be written throws its error with the copy removed.
Outcome createdocument(const QString& folderdir, const QString& templatefile, const QString& text,
                       const QDateTime& moment);

// Makes the folder directory named from `moment` in `cabinetdir` and appends
// its section to the cabinet's FOLDER.INI; always done when it returns.
// Throws with nothing made: an existing directory of that name (I/O error
// 183), a missing cabinet directory or a cabinet path without its final
// separator ("Path not found"), a description the INI layer cannot write.
Outcome newfolder(const QString& cabinetdir, const QString& description, const QDateTime& moment);

// Removes the folder `section` of `cabinetdir` when its directory holds
// nothing but, at most, its DOC.INI, and erases its section from FOLDER.INI;
// all under the folder directory's lock, so no other writer's entry is lost.
// Leftover temporaries of interrupted writes do not count and go with it.
// Refused, with nothing changed: the section is gone from FOLDER.INI
// (`changed`); anything else in the directory, hidden files and
// subdirectories included ("ПАПКА НЕ ПУСТА"). A directory missing while its
// section is there throws the listing's error; any other failure throws with
// everything put back.
Outcome deletefolder(const QString& cabinetdir, const QString& section);

// Copies the files at the disk paths `files` (dropped in from a file manager)
// into `folderdir` under their own names, all or none, never replacing a
// file; registering them is left to the folder's next registration pass,
// with which its undo is best joined (see joined()).
// Refused, with nothing copied: anything but a regular file among them
// (a directory, a device, a hidden file, a name that does not exist), listed
// in one text; a name that a DOC.INI section cannot hold; a name taken in the
// folder (letter case ignored, DOC.INI always) or twice in the drop; a copy
// that fails ("ПОМИЛКА КОПІЮВАННЯ").
Outcome copyfilesin(const QString& folderdir, const QStringList& files);

// What an undo of a drop or a registration tells before its refusal.
inline const QString dropped = QStringLiteral("НОВІ ДОКУМЕНТИ");

struct ArrivalsOutcome : Outcome {
    catalog::Arrivals arrivals; // what was registered, and what could not be
    int documents = 0;          // the document files listed
    // Whether the window shows the folder afresh: something was registered,
    // or the folder's numbers of files and sections do not match.
    bool rebuild = false;
};

// Registers the new arrivals of the folder at `folderdir` (see
// catalog::findarrivals): lists it and reads its DOC.INI under its lock, so
// that no other instance moves, renames or deletes a file there meanwhile,
// and appends their sections in one write, undoable (the sections go again).
// A file gone before its time could be read is no arrival (see
// Arrivals::gone). A missing directory throws the listing's error; a DOC.INI
// that cannot be written throws with nothing written.
ArrivalsOutcome registerarrivals(const QString& folderdir);

} // namespace operations
