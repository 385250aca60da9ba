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
#include <QDateTime>
#include <QString>

namespace operations {

struct Outcome {
    QString refusal; // empty when the operation was done
    bool done() const { return refusal.isEmpty(); }
};

// A document of the catalog: its file is folderdir + name, its entry the
// section `name` of folderdir's DOC.INI.
struct DocumentRef {
    QString folderdir; // ends in a separator
    QString name;
};

// Copies the document into `destfolderdir` under its own name (the copy is on
// disk before its section names it), then appends its section there with
// `description`. Refused, with nothing changed: a file of that name exists
// there (the description, CR, " /Документ вже існує/"), or the copy fails
// ("ПОМИЛКА КОПІЮВАННЯ"). A DOC.INI that cannot be written throws its error
// with the copy removed again.
Outcome copydocument(const DocumentRef& doc, const QString& description,
                     const QString& destfolderdir);

// Moves the document into `destfolderdir`: its section is erased at the
// source, the file moved without replacing anything (one rename within a file
// system; across file systems a flushed copy, and the source removed only
// after the destination section is written), the section appended there.
// Refused, with nothing changed: a file of that name exists there (the
// description immediately followed by " /Документ вже існує/"), or the file
// cannot be moved or its source removed ("ПОМИЛКА ПЕРЕМІЩЕННЯ"). Either
// DOC.INI failing to be written throws its error with nothing changed.
Outcome movedocument(const DocumentRef& doc, const QString& description,
                     const QString& destfolderdir);

// Erases the document's section and deletes its file; a file already gone
// while its folder exists just loses its section. Refused, with nothing
// changed: the file cannot be deleted (read-only, busy) or the folder
// directory is missing ("ПОМИЛКА ЗНИЩЕННЯ"). A DOC.INI that cannot be written
// throws its error with the file still there.
Outcome deletedocument(const DocumentRef& doc);

// Gives the document the description `description` and a file name generated
// from `moment` (the next free second's name when taken, up to a minute on)
// with its old extension; its section moves to the new name, at the end of
// DOC.INI, in one write. A description the INI layer cannot write, or a
// DOC.INI it cannot write, is thrown before anything changes; a write that
// fails after the rename throws with the file's old name given back. Refused,
// with nothing changed: the file cannot be renamed, or every name of the
// minute is taken ("ПОМИЛКА ЗМІНИ НАЗВИ").
Outcome renamedocument(const DocumentRef& doc, const QString& description, const QDateTime& moment);

// Copies `templatefile` into `folderdir` under a name generated from `moment`
// (the next free second's name when taken, up to a minute on) with the
// template's extension, then appends its section with `text` + " від " + the
// date-time text of `moment` (the moment itself, whichever name was free).
// Refused, with nothing changed: the copy fails (the template or the folder
// directory missing, ...) or no name is free ("ПОМИЛКА СТВОРЕННЯ ДОКУМЕНТА").
// A DOC.INI that cannot be written throws its error with the copy removed.
Outcome createdocument(const QString& folderdir, const QString& templatefile, const QString& text,
                       const QDateTime& moment);

// Makes the folder directory named from `moment` in `cabinetdir` and appends
// its section to the cabinet's FOLDER.INI. Throws with nothing made: an
// existing directory of that name (I/O error 183), a missing cabinet
// directory or a cabinet path without its final separator ("Path not found"),
// a description the INI layer cannot write.
void newfolder(const QString& cabinetdir, const QString& description, const QDateTime& moment);

// Removes the folder `section` of `cabinetdir` when its directory holds
// nothing but, at most, its DOC.INI, and erases its section from FOLDER.INI;
// all under the folder directory's lock, so no other writer's entry is lost.
// Leftover temporaries of interrupted writes do not count and go with it.
// Refused, with nothing changed: anything else in the directory, hidden files
// and subdirectories included ("ПАПКА НЕ ПУСТА"). A missing directory throws
// the listing's error; any other failure throws with everything put back.
Outcome deletefolder(const QString& cabinetdir, const QString& section);

} // namespace operations
