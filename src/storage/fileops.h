// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

struct FileInfo {
    bool isdir = false;
    bool isregular = false;
    bool ownerwritable = true; // clear owner-write bit: the read-only attribute
    qint64 size = 0;
    // What the file system says about the file's identity and its last
    // changes: another file, or any write, rename or chmod of this one,
    // changes at least one of them (within the file system's timestamp
    // granularity, which a cache must allow for).
    quint64 device = 0;
    quint64 inode = 0;
    qint64 mtimens = 0; // last modification, nanoseconds since the epoch
    qint64 ctimens = 0; // last change of contents or metadata, the same

    // The last modification in local time, whole seconds. Made on demand: a
    // local QDateTime consults the time zone, which costs more than the stat.
    QDateTime lastwrite() const;
};

// A file as one open found it (see FileOps::readwithinfo).
struct FileContents {
    FileInfo info;
    std::optional<QByteArray> bytes;
};

struct DirEntry {
    QString name;
    bool isregular = false; // an ordinary file (a symlink counts as what it points to)
};

// A mount that takes no writes from this workstation: its client's own cache
// could hand a writer a file another workstation has replaced, so what that
// one wrote would be lost. Reading it is all it is good for.
struct UnsafeMount {
    QString point;  // where it is mounted
    QString source; // what is mounted there, "host:/path"
    QString client; // "sshfs"
    QString option; // what to mount it with instead, "dir_cache=no"
    bool operator==(const UnsafeMount&) const = default;
};
// What the load tells the user once of such a mount: why nothing there can be
// written, and what to do about it.
QString unsafemountwarning(const UnsafeMount& mount);
// The short refusal of each write in `dir` there.
QString unsafemountrefusal(const QString& dir, const UnsafeMount& mount);

// Held while one INI write or one operation runs; released by the
// destructor. Leaves no file (its lock directory goes with it).
class DirLock {
  public:
    virtual ~DirLock() = default;
};

class FileOps {
  public:
    virtual ~FileOps() = default;

    // What `path` names, links followed; nothing when it cannot be found.
    virtual std::optional<FileInfo> stat(const QString& path) = 0;
    // The whole of a regular file, or nothing when it cannot be opened or read,
    // is not a regular file (a FIFO, a device, a directory: opened without
    // blocking and checked once open) or holds more than maxreadsize bytes.
    virtual std::optional<QByteArray> readall(const QString& path) = 0;
    // What `path` names and its whole contents, from one open: the FileInfo
    // of the file opened (asked of its descriptor, so it belongs to the bytes
    // read) and the bytes as readall() gives them. Nothing when it cannot be
    // opened (missing, say); no bytes when it is not a regular file, holds
    // more than maxreadsize bytes or cannot be read. One look-up by name where
    // stat() and then readall() take two, which on a file server are a round
    // trip each. The default asks stat() and then readall().
    virtual std::optional<FileContents> readwithinfo(const QString& path);
    // Whether readall() would give exactly `bytes` (false also when it would
    // give nothing). The file is compared piece by piece as it is read, so a
    // large one is checked without a buffer of its size.
    virtual bool holds(const QString& path, const QByteArray& bytes);
    // The directory's entries but "." and ".."; throws IOError for a missing one.
    virtual std::vector<DirEntry> listdir(const QString& path) = 0;
    // Whether anything is at `path`, links not followed: true for a dangling
    // link; false when nothing is there or the path cannot be looked at.
    virtual bool exists(const QString& path) = 0;
    // Whether stat(), readall() and readwithinfo() may run on several threads
    // at once. A catalog load then asks about many files together; others are
    // asked one question at a time, in order.
    virtual bool concurrent() const { return false; }
    // Whether questions about `path` go to a file server, each waiting on the
    // network rather than on a disk or a processor: a load then keeps many in
    // flight at once (see parallelrequests). Asked of many paths in a load,
    // so it asks the file system nothing.
    virtual bool onfileserver(const QString& path) {
        (void)path;
        return false;
    }

    // Creates a new file (fails with 183 when it exists, also where a server
    // answers a lost exclusive create with EPERM and a stat then finds the
    // name taken), writes all bytes, flushes them to disk; on failure no file
    // is left.
    // `flush` false skips the flush to disk, for files that are rebuilt anyway.
    virtual void writenew(const QString& path, const QByteArray& bytes, bool flush) = 0;
    void writenew(const QString& path, const QByteArray& bytes) { writenew(path, bytes, true); }
    // Replaces `to` by `from` in one step (the last move of an atomic write).
    // Refused (5) when `to` or either directory has its owner-write bit clear.
    // A file that another workstation holds open (EBUSY) is tried again for
    // about busytimeout(); then the step fails with nothing changed. The same
    // holds for every rename and removal below.
    virtual void renamereplace(const QString& from, const QString& to) = 0;
    // Renames only when `to` does not exist (183 otherwise), in one step
    // (renameat2 RENAME_NOREPLACE; a hard link and unlink where the file system
    // lacks it). Where it has neither (a share through FUSE): a check that
    // `to` is free, then a plain rename, which is safe when the caller holds
    // the lock of `to`'s directory (every writer of ours takes it there).
    // Another file system: 17 with nothing changed, so the caller can copy
    // instead. Refused (5) when either directory is read-only; a read-only
    // file moves and stays read-only.
    virtual void renamenoreplace(const QString& from, const QString& to) = 0;
    // Copies a regular file to a new file that must not exist (183 otherwise,
    // also when it appears meanwhile: nothing is ever replaced), keeping the
    // contents, the mode bits and the last-write time; the copy is on disk
    // (flushed) before this returns. A failed copy leaves no file at `to`,
    // nor does one killed midway: the data goes to an unnamed file that gets
    // its name when complete, or where the file system has none (a share),
    // to a hidden temporary beside `to` (see temporaryname) that the no-replace
    // rename above names `to`; a killed copy leaves only that temporary, which
    // removeleftovers() takes once it is surely left over. A directory as
    // source is refused (5). A large copy
    // runs in the kernel on a worker thread while the calling thread, when it
    // is the application's, keeps handling events other than user input;
    // under a CopyWatch it reports its progress, takes user input too, and
    // can be stopped (CopyCancelled, with no file at `to`). A source whose
    // size or last-write time changed while it was copied (another program
    // writing it) is refused as in use (32), with no file at `to`.
    virtual void copynoreplace(const QString& from, const QString& to) = 0;
    // Refused (5) when the file or its directory has its owner-write bit clear,
    // checked by hand as root ignores permissions.
    virtual void removefile(const QString& path) = 0;
    virtual void makedir(const QString& path) = 0;
    virtual void removedir(const QString& path) = 0; // an empty directory only
    // An exclusive lock on a directory for every process of every workstation
    // that reaches it: the local flock, then the lock directory of sharelock.h
    // inside `dir` (a share's clients do not see each other's flocks). Waits
    // at most locktimeout() in all for other holders, handling events other
    // than user input meanwhile when called on the application's thread, then
    // fails (33); a lock abandoned by a dead owner is broken meanwhile. Fails
    // (3) when the directory is missing, or when the directory locked is no
    // longer the one at `dir` (removed or replaced while waiting); with the
    // file system's refusal when the lock directory cannot be made there.
    // Removing `dir` itself (removedir) while holding its lock removes the
    // lock directory first.
    virtual std::unique_ptr<DirLock> lockdir(const QString& dir) = 0;
    // The mount holding `dir` when it may take no writes (see UnsafeMount);
    // nothing elsewhere. lockdirreentrant() refuses every lock there. Once
    // known, asked again without a trip to a server until the next load
    // (see posix::forgetmounts). The default: nothing.
    virtual std::optional<UnsafeMount> unsafemount(const QString& dir) {
        (void)dir;
        return std::nullopt;
    }

    // Whether this user may write the file itself: its owner-write bit is set
    // (the read-only attribute, which stops even root) and its permission bits
    // let this user write it. False when it cannot be found.
    virtual bool maywrite(const QString& path) = 0;
    // The file that a write to `path` changes: `path` itself, or where the
    // symbolic link(s) at `path` lead (a relative link from the link's own
    // directory). Throws IOError for a loop of links.
    virtual QString linktarget(const QString& path) = 0;
    // The permission bits (07777) of what `path` names, links followed;
    // nothing when it cannot be found.
    virtual std::optional<unsigned> modebits(const QString& path) = 0;
    // Sets them, links followed; on failure they stay as they were.
    virtual void setmodebits(const QString& path, unsigned mode) = 0;

    // Cleanup: removes a file of ours (a temporary, the copy an undone step
    // made), or an empty directory of ours, whatever its bits and the
    // read-only attribute; a failure is ignored. A cleanup is never refused:
    // a layer that fails chosen operations (tests) counts this one but always
    // lets it through, so a failure it injects leaves behind no more than a
    // real failure would.
    virtual void removequietly(const QString& path) noexcept = 0;
};

// The largest file readall() reads (1 GiB); a bigger one reads as nothing.
inline constexpr qint64 maxreadsize = qint64(1) << 30;

// The file services in use: the real ones unless a test installed others.
FileOps& fileops();
// The real ones: smb:// paths to the built-in client (smbclient.h), every
// other to the kernel's (fileops_posix.h).
FileOps& routedfileops();
// Installs `ops` (not owned) until reset with nullptr; returns what was
// installed before (nullptr: the real ones).
FileOps* setfileops(FileOps* ops);

// Writes a file so that a reader sees either the old or the new contents:
// hidden temporary beside the file that a write to `path` changes (a symbolic
// link is followed and kept), given the replaced file's permission bits,
// flushed, renamed over. When anything fails, the copy of the bits too, the
// temporary is removed (removequietly) and the error propagates. Refused (5)
// with nothing written when the existing file is not a regular file or this
// user may not write it (see maywrite). The caller holds the directory's lock.
// `flush` false: still atomic for readers, but not flushed to disk first (the
// snapshot, which every load rewrites, is not worth a disk flush each time).
void writeatomic(const QString& path, const QByteArray& bytes, bool flush = true);

// How long lockdir() waits for another holder; settable for tests.
int locktimeout(); // milliseconds
void setlocktimeout(int milliseconds);

// A hidden temporary name beside `path`: '.', its name, ".tmp-", this host's
// tag (see hosttag), the process id and 16 random hex digits, so it never
// matches a leftover of an earlier process.
QString temporaryname(const QString& path);
// Whether a file name (no directory) is one of our temporaries, including
// the older ".<name>.tmp-<16 hex>" and ".<name>.tmp-<pid>-<n>" forms.
bool isourtemporary(const QString& name);
// Removes the temporaries of ours in `dir` that are surely left over: one
// of a process of this host that has ended, or one unchanged for the stale
// limit (see stalelimit) by the server's clock; never another workstation's
// write in progress. Lock directories renamed aside go too. Only while
// holding the lock of `dir`. Failures are ignored (removequietly).
void removeleftovers(const QString& dir);

// A catalog file read without a lock, allowing for a file server, where a
// replace is not one step for the other clients and a file open elsewhere
// may refuse to open: while its directory exists, a file that was there at
// the last look (`known`) and is missing now is asked for again a few times
// within about 200 ms before it counts as missing, and one that is there but
// cannot be read (open on another workstation) for about busytimeout(). On a local file system,
// which replaces in one step, the first answer stands (see mayunsettle).
std::optional<QByteArray> readsettled(const QString& path, bool known);
std::optional<FileInfo> statsettled(const QString& path, bool known);
// readwithinfo() for a load: a file `known` to be there (from the last look,
// or a listing just made) and missing or busy is asked again within about
// 200 ms; any other is asked once.
std::optional<FileContents> readwithinfosettled(const QString& path, bool known);
// Whether the file at `path` may be missing or busy for a moment: only a file
// server's clients see that; a local file system replaces in one step, and
// what it says stands. False too when its directory is not there.
bool mayunsettle(const QString& path);

// Takes the lock for a write to the disk path that `path()` gives (asked
// again once locked, as a link or a letter-case twin may change meanwhile):
// the lock of the directory holding the file that a write to it changes
// (see linktarget), which `file` receives. Leftovers there are removed, and
// a file server is asked afresh about the file (see posix::freshen), so the
// read that follows does not rely on what this client cached of it.
// A lock this thread holds already (see dirlocks.h) is shared, not waited
// for. Throws what lockdir() throws, and what lockdirreentrant() refuses
// `what` (see dirlocks.h).
// What a lock is taken for. A change reads what it changes (an INI file, a
// name checked free), which a mount that takes no writes (see
// FileOps::unsafemount) could answer from a stale cache, so it is refused
// there; a whole file written over, reading nothing first (the snapshot),
// loses nothing and is let through.
enum class LockFor { Change, Overwrite };
std::unique_ptr<DirLock> lockforwrite(const std::function<QString()>& path, QString& file,
                                      LockFor what = LockFor::Change);
// Replaces the file that a write to `path` changes (see linktarget: a link
// stays a link) under the lock of its directory, removing leftovers there.
// It reads nothing first, so it is written on a mount that takes no changes
// too (LockFor::Overwrite); inside an operation the operation's lock, taken
// for its changes, is the one shared.
void writelocked(const QString& path, const QByteArray& bytes, bool flush = true);

} // namespace platform
