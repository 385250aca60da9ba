// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The steps of one operation, each kept as data (see steps.h). Leaving the
// scope before commit() takes back the steps done, last first, so a refusal
// or an error leaves the disk as it was before the first step; commit()
// hands them to the undo record instead.
//
// An undo that fails is passed over (the user sees the error that stopped the
// work, not one of the clean-up). A step with no cheap undo, such as removing
// a document's file, is done last, just before commit().
//
// The transaction holds the locks of every directory it writes from before
// its first step (lock()) to its end: commit(), or the last undo. So no other
// instance writes there in between, the checks an operation makes under them
// stay true, and putting an INI file's old bytes back is always valid.
//
// Paths are disk paths (platform::diskpath) for the file steps and catalog
// paths for the INI steps, which resolve them as every INI write does.
#include "operations/steps.h"
#include "operations/undo.h"
#include "storage/dirlocks.h"
#include "storage/inifile.h"
#include "storage/trash.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace operations {

class Transaction {
  public:
    Transaction() = default;
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Before the first step: takes the locks of the directories of the INI
    // files `inipaths` (the folder or cabinet directory each names, and the
    // one its file really is in when it is a link), all in one fixed order.
    // Throws IOError 3 when a directory is missing, and "Unable to write to"
    // the INI file whose lock could not be taken otherwise (held elsewhere for
    // longer than the lock wait), with no lock kept.
    // The directories of `readonly` (some of `inipaths`) are only read: one
    // whose lock this user may not take (a read-only share or folder, "Access
    // denied"; a lock refused for its cause, such as a mount that takes no
    // writes) is read without it, so a copy out of it still runs and a
    // refusal names a directory the operation writes. Another writer holding
    // it is waited for as ever.
    void lock(const QStringList& inipaths, const QStringList& readonly = {});

    // Records a step the caller has just done.
    void done(std::shared_ptr<const Step> step);
    void done(std::function<void()> rollback) {
        done(std::make_shared<OwnStep>(std::move(rollback)));
    }

    using StillTrue = IniWrite::StillTrue;

    // One locked write of `inipath`: erases `erase`, then writes `entries`.
    // Taken back by putting the file's old bytes back, if it still holds what
    // this step wrote (another writer's later change is never undone) and
    // `puttable` (when given) says the old text is still true.
    // Each returns what the write did (nothing written: an edit that changed nothing).
    platform::IniChange changeini(const QString& inipath, const QStringList& erase,
                                  const QList<platform::IniEntry>& entries, StillTrue puttable = {},
                                  Sections* erased = nullptr);
    platform::IniChange writedescription(const QString& inipath, const QString& section,
                                         const QString& description);
    // Taken back only while `puttable` holds: a section is put back only while
    // the file or directory it names is where it names it. `erased`, when
    // given, receives the section as it was, with its description.
    platform::IniChange erasesection(const QString& inipath, const QString& section,
                                     StillTrue puttable = {}, Sections* erased = nullptr);
    // Takes an earlier write back: the old bytes when the file still holds
    // what it wrote; otherwise, another writer having changed it since, the
    // sections `added` erased and `removed` written again (their keys with
    // the values given), the other writer's change kept.
    void putback(const QString& inipath, const IniDelta& delta, const Sections& added,
                 const Sections& removed);

    // Copies a file to a new path (never replacing); taken back by removing
    // the copy, whatever its mode bits.
    void copyfile(const QString& from, const QString& to);
    // Renames without replacing; taken back by renaming back.
    void renamefile(const QString& from, const QString& to);
    // The move of a file across file systems: copied, the source removed by
    // the caller as its last step; taken back by removing the copy.
    void copymove(const QString& from, const QString& to);
    // Renames, or across file systems copies (returning true, as copymove());
    // taken back either way.
    bool movefile(const QString& from, const QString& to);
    // Makes a directory; taken back by removing it (it must still be empty).
    void makedir(const QString& dir);
    // Removes a small file whose bytes the caller read; taken back by
    // writing them again.
    void removefile(const QString& path, const QByteArray& bytes);
    // Removes an empty directory; taken back by making it again.
    void removedir(const QString& dir);
    // Moves a file into the place reserved for it in the trash (see
    // platform::fileintotrash); `folderdir` as TrashedFile has it.
    void intotrash(const platform::TrashedFile& trashed, const QString& folderdir);
    // Removes a file for good, as the last step: what is committed then
    // cannot be taken back (commit() gives no record).
    void lose(const QString& path);

    // The steps stay done; the locks are released. The record takes the
    // steps back later under the locks of `undolocks`; nothing when a step
    // cannot be taken back, or none was done.
    std::shared_ptr<const UndoRecord>
    commit(const QString& what = {}, const QStringList& undolocks = {}, bool folder = false);

  private:
    void rollback() noexcept;
    platform::DirLocks m_locks; // released after the rollback, by the member's destructor
    std::vector<std::shared_ptr<const Step>> m_steps;
    bool m_lost = false;
};

} // namespace operations
