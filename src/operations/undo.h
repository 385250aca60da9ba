// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a done operation changed, so that it can be taken back later in the
// run (Ctrl+Z), newest first: copy, move, rename and create of a document,
// new folder and delete folder, and a document's delete into the trash (its
// file comes back from the trash). A permanent delete records nothing.
//
// Taking back is one operation like the others: under the locks of every
// directory it writes, it first checks that the catalog still holds what the
// operation left (the document's file the very one it made or moved, not
// changed since, its section with its description; the new folder empty; the
// name to give back still free; a trashed file still in the trash, its folder
// still there), then reverses the steps in one transaction,
// last first. An INI file that still holds exactly what the operation wrote
// gets its old bytes back, so the catalog is byte for byte as before; one that
// another writer changed since loses the sections the operation wrote and
// gets back those it erased, the other writer's change kept.
#include "platform/fileops.h"
#include "platform/inifile.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace operations {

struct Outcome;

struct UndoStep {
    enum class Kind {
        Ini,        // an INI write: `inipath`, `change`, `added`, `removed`
        MadeFile,   // a new file at `to` (a copy), `info` what it is
        MovedFile,  // a file from `from` to `to` (renamed, or copied and removed), `info` at `to`
        MadeDir,    // a new directory `to`, `info` what it is
        RemovedDir, // the directory `from` removed, with `docini` (its DOC.INI, if any)
        // A document's file from `from` into the trash at `to`, `info` at `to`,
        // its .trashinfo `trashinfo`, of the folder `folderdir` (a catalog path)
        TrashedFile,
    } kind;
    QString inipath;
    platform::IniChange change;
    QList<platform::IniEntry> added;   // the sections written, with their descriptions
    QList<platform::IniEntry> removed; // the sections erased, with their descriptions then
    QString from, to;
    platform::FileInfo info;
    std::optional<QByteArray> docini;
    QString docininame;
    QString trashinfo, folderdir;
};

struct UndoRecord {
    QString what;        // the command, for the messages: "Звіт X" or a folder's description
    bool folder = false; // of a folder command
    QStringList locks;   // the INI files whose directories taking back writes
    std::vector<UndoStep> steps; // in the order the operation took them
};

// Takes a done operation back. Refused, with nothing changed: the catalog is
// no longer as the operation left it (`changed`, "Скасування неможливе: ..."
// with what changed). Errors are thrown as by the operations, with every step
// of the undo taken back.
Outcome undo(const UndoRecord& record);

// The refusal texts.
inline const QString undochanged =
    QStringLiteral("Скасування неможливе: документ тим часом змінено, переміщено або знищено.");
inline const QString undofoldernotempty =
    QStringLiteral("Скасування неможливе: у папці вже є документи.");
inline const QString undofolderchanged =
    QStringLiteral("Скасування неможливе: папку тим часом змінено або знищено.");
inline const QString undonametaken =
    QStringLiteral("Скасування неможливе: попереднє місце документа вже зайняте.");
inline const QString undofoldertaken =
    QStringLiteral("Скасування неможливе: папку з такою назвою вже створено.");
inline const QString undonotintrash =
    QStringLiteral("Скасування неможливе: документа вже немає в кошику.");

// An INI step of an operation, for its record: what `change` wrote and erased.
UndoStep inistep(const QString& inipath, const platform::IniChange& change,
                 const QStringList& erased, const QList<platform::IniEntry>& written);

} // namespace operations
