// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a done operation changed, so that it can be taken back later in the
// run (Ctrl+Z), newest first: the steps its transaction ran (see steps.h),
// as data. A permanent delete leaves no record, and ends what can be taken
// back.
//
// Taking back is one operation like the others: under the locks of every
// directory it writes, it first asks every step whether what it did still
// holds (the document's file the very one it made or moved, not changed
// since, its section with its description; the new folder empty; the name to
// give back still free; a trashed file still in the trash, its folder still
// there), then reverses the steps in one transaction, last first. An INI file
// that still holds exactly what the operation wrote gets its old bytes back,
// so the catalog is byte for byte as before; one that another writer changed
// since loses the sections the operation wrote and gets back those it
// erased, the other writer's change kept. A file the operation made goes into
// the trash, so an edit made since is never lost; where no trash can take it,
// it is removed only when it holds, by its checksum, the very bytes written.
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

namespace operations {

struct Outcome;
class Step;

struct UndoRecord {
    QString what;        // the command, for the messages: "Звіт X" or a folder's description
    bool folder = false; // of a folder command
    QStringList locks;   // the INI files whose directories taking back writes
    std::vector<std::shared_ptr<const Step>> steps; // in the order the operation took them
    // About the memory the record holds.
    qsizetype bytes() const;
};

// Takes a done operation back. Refused, with nothing changed: the catalog is
// no longer as the operation left it (`changed`, "Скасування неможливе: ..."
// with what changed). Errors are thrown as by the operations, with every step
// of the undo taken back.
Outcome undo(const UndoRecord& record);

// One record made of two commands done as one (a drop and its registration):
// the steps of `first`, then those of `then`, under the locks of both.
std::shared_ptr<const UndoRecord> joined(const std::shared_ptr<const UndoRecord>& first,
                                         const std::shared_ptr<const UndoRecord>& then);

// The commands that can be taken back, newest last: at most `maxcount`, and
// at most `maxbytes` of records, the oldest dropped first.
class UndoHistory {
  public:
    static constexpr int maxcount = 100;
    static constexpr qsizetype maxbytes = qsizetype(64) << 20;

    // A command done: its record, or nothing for one that cannot be taken
    // back, which ends the history (what came before it is no longer offered).
    void done(std::shared_ptr<const UndoRecord> record);
    bool empty() const { return m_records.empty(); }
    int count() const { return int(m_records.size()); }
    qsizetype bytes() const { return m_bytes; }
    // The newest, taken off the history.
    std::shared_ptr<const UndoRecord> take();

  private:
    std::deque<std::shared_ptr<const UndoRecord>> m_records;
    qsizetype m_bytes = 0;
};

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
inline const QString undonotrash =
    QStringLiteral("Скасування неможливе: документ змінено після команди, а кошика, куди його "
                   "можна прибрати, немає.");

} // namespace operations
