#pragma once
// The disk side of every document and folder operation, each all or nothing:
// when one returns a refusal or throws, every catalog file and directory is as
// it was before the call. Paths are catalog paths (as pathlist holds them);
// nothing here shows a window, asks a question or reads a global.
//
// Expected refusals come back as an Outcome whose text is the exact text of
// the warning box the window shows (one OK button). Errors are thrown as
// platform::Error with the system's texts ("Unable to write to <path>", the
// I/O errors), for the default error box.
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

// Copies the document into `destfolderdir` under its own name, then appends
// its section there with `description`. Refused, with nothing changed: a file
// of that name exists there (the description, CR, " /Документ вже існує/"),
// or the copy fails ("ПОМИЛКА КОПІЮВАННЯ").
Outcome copydocument(const DocumentRef& doc, const QString& description,
                     const QString& destfolderdir);

// Moves the document into `destfolderdir`: the file is moved without
// replacing anything, the section appended there and erased at the source.
// Refused, with nothing changed: a file of that name exists there (the
// description immediately followed by " /Документ вже існує/"), or the file
// cannot be moved or its source removed ("ПОМИЛКА ПЕРЕМІЩЕННЯ").
Outcome movedocument(const DocumentRef& doc, const QString& description,
                     const QString& destfolderdir);

// Erases the document's section and deletes its file; a file already gone
// while its folder exists just loses its section. Refused, with nothing
// changed: the file cannot be deleted or the folder directory is missing
// ("ПОМИЛКА ЗНИЩЕННЯ").
Outcome deletedocument(const DocumentRef& doc);

// Gives the document the description `description` and a file name generated
// from `moment` (the next free second's name when taken, up to a minute on)
// with its old extension; its section moves to the new name, at the end of
// DOC.INI. A description the INI layer cannot write is thrown before anything
// changes. Refused, with nothing changed: the file cannot be renamed
// ("ПОМИЛКА ЗМІНИ НАЗВИ").
Outcome renamedocument(const DocumentRef& doc, const QString& description, const QDateTime& moment);

// Copies `templatefile` into `folderdir` under a name generated from `moment`
// (the next free second's name when taken) with the template's extension,
// then appends its section with `text` + " від " + the date-time text of
// `moment`. Refused, with nothing changed: the copy fails or no name is free
// ("ПОМИЛКА СТВОРЕННЯ ДОКУМЕНТА").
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
// Refused, with nothing changed: anything else in the directory
// ("ПАПКА НЕ ПУСТА").
Outcome deletefolder(const QString& cabinetdir, const QString& section);

} // namespace operations
