#pragma once
// The steps of one operation, each recording how to take it back. Leaving the
// scope before commit() takes back the steps done, last first, so a refusal
// or an error leaves the disk as it was before the first step.
//
// An undo that fails is passed over (the user sees the error that stopped the
// work, not one of the clean-up). A step with no cheap undo, such as removing
// a document's file, is done last, just before commit().
//
// Paths are disk paths (platform::diskpath) for the file steps and catalog
// paths for the INI steps, which resolve them as every INI write does.
#include "platform/inifile.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace operations {

class Transaction {
  public:
    Transaction() = default;
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Records the undo of a step the caller has just done.
    void done(std::function<void()> undo);

    // One locked write of `inipath`: erases `erase`, then writes `entries`.
    // Taken back by putting the file's old bytes back, if it still holds what
    // this step wrote (another writer's later change is never undone).
    // `lockheld`: the caller holds the lock of the file's directory.
    void changeini(const QString& inipath, const QStringList& erase,
                   const QList<platform::IniEntry>& entries, bool lockheld = false);
    void writedescription(const QString& inipath, const QString& section,
                          const QString& description);
    void erasesection(const QString& inipath, const QString& section);

    // Copies a file to a new path (never replacing); taken back by removing
    // the copy, whatever its mode bits.
    void copyfile(const QString& from, const QString& to);
    // Renames without replacing; taken back by renaming back.
    void renamefile(const QString& from, const QString& to);
    // Makes a directory; taken back by removing it (it must still be empty).
    void makedir(const QString& dir);

    // The steps stay done.
    void commit();

  private:
    void undo() noexcept;
    std::vector<std::function<void()>> m_undo;
};

} // namespace operations
