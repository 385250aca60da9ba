// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The steps an operation takes, kept as data. Each one knows how to take
// itself back at once (the rollback of a failed transaction), whether what it
// did still holds later (asked before an undo), and how to take itself back
// as a step of a new transaction (the undo, itself taken back should a later
// step of it fail). A transaction records every step it runs; its commit
// keeps them, trimmed to what the undo needs, in the undo record.
#include "storage/fileops.h"
#include "storage/inifile.h"
#include "storage/trash.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace operations {

class Transaction;
struct UndoRecord;

class Step {
  public:
    virtual ~Step() = default;
    // Takes the step back at once, in a rollback; errors pass.
    virtual void rollback() const = 0;
    // Why the step cannot be taken back now; empty while what it did holds.
    virtual QString refusal(const UndoRecord& r) const = 0;
    // Takes it back as a step of `tx`. Removals, which cannot be taken back
    // in turn, go into `last` for the very end.
    virtual void reverse(Transaction& tx, std::vector<QString>& last) const = 0;
    // The step as the undo record keeps it: only what reverse() and
    // refusal() need. Nothing: a step whose undo needs nothing of its own.
    virtual std::shared_ptr<const Step> kept() const = 0;
    // About what the kept step holds in memory.
    virtual qsizetype bytes() const { return 256; }
    // False: the command cannot be taken back once committed.
    virtual bool undoable() const { return true; }
};

// A step the caller took itself, known only by how to take it back at once:
// a command with one cannot be taken back once committed.
class OwnStep : public Step {
  public:
    explicit OwnStep(std::function<void()> rollback) : m_rollback(std::move(rollback)) {}
    void rollback() const override { m_rollback(); }
    QString refusal(const UndoRecord&) const override { return {}; }
    void reverse(Transaction&, std::vector<QString>&) const override {}
    std::shared_ptr<const Step> kept() const override { return nullptr; }
    bool undoable() const override { return false; }

  private:
    std::function<void()> m_rollback;
};

// What an INI write changed, held as the bytes around which the file's text
// before and after it differ: enough to get one from the other, never the
// whole file. Within the common prefix and suffix, one part only before,
// then a common middle, then one part only after (an erased section and a
// section appended at the end: a rename's write).
struct IniDelta {
    bool existed = false; // a file was there before
    QByteArray afterhash; // of the text after, to know it again
    // before = prefix + beforefront + middle + beforeback + suffix, and
    // after  = prefix + afterfront + middle + afterback + suffix.
    qsizetype prefix = 0, middle = 0, suffix = 0;
    QByteArray beforefront, beforeback;
    qsizetype afterfrontsize = 0, afterbacksize = 0;

    static IniDelta of(const platform::IniChange& change);
    // The text before, from the text after.
    QByteArray before(const QByteArray& after) const;
    qsizetype bytes() const;
};

// A section as an undo gives it back or checks for it.
using Sections = QList<platform::IniEntry>;

// One locked write of an INI file.
class IniWrite : public Step {
  public:
    using StillTrue = std::function<bool()>;
    IniWrite(QString inipath, platform::IniChange change, Sections added, Sections removed,
             StillTrue puttable);
    void rollback() const override;
    QString refusal(const UndoRecord& r) const override;
    void reverse(Transaction& tx, std::vector<QString>& last) const override;
    std::shared_ptr<const Step> kept() const override;
    qsizetype bytes() const override;

  private:
    QString m_inipath;
    std::optional<platform::IniChange> m_change; // within the transaction only
    IniDelta m_delta;
    Sections m_added;   // the sections written, with their descriptions
    Sections m_removed; // the sections erased, with their descriptions then
    StillTrue m_puttable;
};

// The old bytes of an INI file put back by an undo; taken back by writing
// again what was there.
class IniPutBack : public Step {
  public:
    IniPutBack(QString inipath, platform::IniChange restored);
    void rollback() const override;
    QString refusal(const UndoRecord&) const override { return {}; }
    void reverse(Transaction&, std::vector<QString>&) const override {}
    std::shared_ptr<const Step> kept() const override { return nullptr; }

  private:
    QString m_inipath;
    platform::IniChange m_restored; // before: the bytes the undo found
};

// A new file: a copy, the new document of a create, a dropped file. Its
// checksum, taken of the bytes written, tells whether it is still as made.
class MadeFile : public Step {
  public:
    MadeFile(QString path, platform::FileInfo info, QByteArray checksum);
    void rollback() const override;
    QString refusal(const UndoRecord& r) const override;
    void reverse(Transaction& tx, std::vector<QString>& last) const override;
    std::shared_ptr<const Step> kept() const override;

  private:
    QString m_path;
    platform::FileInfo m_info;
    QByteArray m_checksum; // empty: not known
};

// A file renamed, or across file systems copied and the source removed.
class MovedFile : public Step {
  public:
    MovedFile(QString from, QString to, platform::FileInfo info, bool copied);
    void rollback() const override;
    QString refusal(const UndoRecord& r) const override;
    void reverse(Transaction& tx, std::vector<QString>& last) const override;
    std::shared_ptr<const Step> kept() const override;

  private:
    QString m_from, m_to;
    platform::FileInfo m_info; // what is at `to`
    bool m_copied;             // within the transaction: the source is still there
};

// A new directory.
class MadeDir : public Step {
  public:
    MadeDir(QString dir, platform::FileInfo info);
    void rollback() const override;
    QString refusal(const UndoRecord& r) const override;
    void reverse(Transaction& tx, std::vector<QString>& last) const override;
    std::shared_ptr<const Step> kept() const override;

  private:
    QString m_dir;
    platform::FileInfo m_info;
};

// A small catalog file removed (a folder's DOC.INI), its bytes kept.
class RemovedFile : public Step {
  public:
    RemovedFile(QString path, QByteArray bytes);
    void rollback() const override;
    QString refusal(const UndoRecord& r) const override;
    void reverse(Transaction& tx, std::vector<QString>& last) const override;
    std::shared_ptr<const Step> kept() const override;
    qsizetype bytes() const override { return 256 + m_bytes.size(); }

  private:
    QString m_path;
    QByteArray m_bytes;
};

// An empty directory removed.
class RemovedDir : public Step {
  public:
    explicit RemovedDir(QString dir);
    void rollback() const override;
    QString refusal(const UndoRecord& r) const override;
    void reverse(Transaction& tx, std::vector<QString>& last) const override;
    std::shared_ptr<const Step> kept() const override;

  private:
    QString m_dir;
};

// A file moved into the trash; `folderdir` (a catalog path) is the folder
// it was a document of, empty for a file that was no document.
class TrashedFile : public Step {
  public:
    TrashedFile(platform::TrashedFile trashed, platform::FileInfo info, QString folderdir);
    void rollback() const override;
    QString refusal(const UndoRecord& r) const override;
    void reverse(Transaction& tx, std::vector<QString>& last) const override;
    std::shared_ptr<const Step> kept() const override;

  private:
    platform::TrashedFile m_trashed;
    platform::FileInfo m_info; // what is in the trash
    QString m_folderdir;
};

// No step of its own: the undo of the steps beside it holds only while
// nothing is at `path` (a section erased for a file that was already gone).
class StillAbsent : public Step {
  public:
    explicit StillAbsent(QString path) : m_path(std::move(path)) {}
    void rollback() const override {}
    QString refusal(const UndoRecord& r) const override;
    void reverse(Transaction&, std::vector<QString>&) const override {}
    std::shared_ptr<const Step> kept() const override;

  private:
    QString m_path;
};

// The checksum MadeFile and IniDelta keep: of bytes, or of a file's bytes as
// read now (empty when it cannot be read).
// A file larger than maxchecksummed has none.
QByteArray checksum(const QByteArray& bytes);
QByteArray checksumof(const QString& path);
inline constexpr qint64 maxchecksummed = qint64(64) << 20;

} // namespace operations
