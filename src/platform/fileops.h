#pragma once
// The operating system's file services behind one small interface, so a test
// can make exactly one operation fail ("cannot write", "cannot delete",
// "disk full") without relying on permissions (tests run as root).
//
// Every path here is a disk path (see diskpath()). Failures throw IOError
// unless a function says otherwise.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

struct FileInfo {
    bool isdir = false;
    bool isregular = false;
    bool ownerwritable = true; // clear owner-write bit: the read-only attribute
    qint64 size = 0;
    QDateTime lastwrite; // local time, whole seconds
};

struct DirEntry {
    QString name;
    bool isregular = false; // an ordinary file (a symlink counts as what it points to)
};

// Held while one INI write runs; released by the destructor. Leaves no file.
class DirLock {
  public:
    virtual ~DirLock() = default;
};

class FileOps {
  public:
    virtual ~FileOps() = default;

    virtual std::optional<FileInfo> stat(const QString& path) = 0;
    // The whole file, or nothing when it cannot be opened or read.
    virtual std::optional<QByteArray> readall(const QString& path) = 0;
    // The directory's entries but "." and ".."; throws IOError for a missing one.
    virtual std::vector<DirEntry> listdir(const QString& path) = 0;

    // Creates a new file (fails when it exists), writes all bytes, flushes them to disk.
    // `flush` false skips the flush to disk, for files that are rebuilt anyway.
    virtual void writenew(const QString& path, const QByteArray& bytes, bool flush) = 0;
    void writenew(const QString& path, const QByteArray& bytes) { writenew(path, bytes, true); }
    // Replaces `to` by `from` in one step (the last move of an atomic write).
    virtual void renamereplace(const QString& from, const QString& to) = 0;
    // Renames only when `to` does not exist (fails with 183 otherwise).
    virtual void renamenoreplace(const QString& from, const QString& to) = 0;
    // Copies to a new file that must not exist, keeping contents, mode bits and
    // last-write time; a failed copy leaves no partial file.
    virtual void copynoreplace(const QString& from, const QString& to) = 0;
    virtual void removefile(const QString& path) = 0;
    virtual void makedir(const QString& path) = 0;
    virtual void removedir(const QString& path) = 0; // an empty directory only
    // An exclusive cross-process lock on a directory (flock), blocking.
    virtual std::unique_ptr<DirLock> lockdir(const QString& dir) = 0;
};

// The file services in use: the real POSIX ones unless a test installed others.
FileOps& fileops();
// Installs `ops` (not owned) until reset with nullptr; returns what was
// installed before (nullptr: the real ones).
FileOps* setfileops(FileOps* ops);

// Writes a file so that a reader sees either the old or the new contents:
// hidden temporary in the same directory, flushed, renamed over; the temporary
// is removed when anything fails. The error propagates.
// `flush` false: still atomic for readers, but not flushed to disk first (the
// snapshot, which every load rewrites, is not worth a disk flush each time).
void writeatomic(const QString& path, const QByteArray& bytes, bool flush = true);

// A hidden temporary name beside `path` (starts with '.', unique to the process).
QString temporaryname(const QString& path);

} // namespace platform
