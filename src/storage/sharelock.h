// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The writers' lock that holds across the workstations of a file server.
// flock is local to each client of a share, but mkdir of one name is
// exclusive for all of them, so the lock of a directory is the directory
// ".foldarium-lock" made in it, holding an owner record (host, pid, a random
// token, when it was taken and how often refreshed). Its owner rewrites the
// record while a long step runs; a record left alone for stalelimit() by the
// server's clock (the time the server gives a file just written there, never
// this machine's clock) belongs to an owner that is gone, and so does one of
// this host whose process has ended. Such a lock is broken by one breaker
// only: it first makes ".foldarium-lock/break" (exclusive as well), checks
// that the record is still the stale one, renames the lock directory to a
// unique hidden name and removes that. fileops().lockdir() takes this lock
// after the local flock; nothing else needs to call it.
//
// The record names its owner by host name, this boot of that machine and
// process id: a process id is judged alive or gone only for a record of this
// very boot, so two machines of one host name never break each other's live
// lock. The lock and its record are made, read and removed relative to the
// folder without following any link: a link, a plain file or anything else
// in the lock's place is refused with a message naming it (WriteRefused),
// and so is an abandoned lock this user may not break. What the lock makes
// gets the folder's permission bits, so every user who may write the folder
// may break it once abandoned.
//
// Waiters line up by tickets (directories ".foldarium-lock-turn-<n>-..."
// beside the lock, numbered after those listed, named with the waiter's host,
// boot and process); only the first in line tries the lock, and one who takes
// it in passing while others wait lets go at once, so waiters are served in
// the order they came. A ticket of this boot whose process has ended holds
// nobody's turn and goes at once; another is passed once it stays first for
// a moment with the lock free. Removing the folder removes its tickets too.
// Through smbnetfs, whose listings lag behind, they wait unordered.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace platform {

// The lock directory's name, and whether a directory entry is a lock or a
// broken lock on its way out (hidden, never a document or a folder's contents).
inline constexpr char sharelockname[] = ".foldarium-lock";
// The prefix of a waiter's ticket beside it (counts as a lock entry too).
inline constexpr char shareturnname[] = ".foldarium-lock-turn";
bool issharelock(const QString& name);

class ShareLock {
  public:
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;
    // Releases the lock: its record and directory go, unless another owner
    // holds it by now (ours was broken while this process stood still).
    ~ShareLock();

    // Takes the lock of `dir`, waiting at most `waitms` milliseconds for its
    // holder (handling events other than user input meanwhile on the
    // application's thread, see pause). Fails with 33 when it stays held,
    // 3 when `dir` is missing, and with the file system's refusal otherwise.
    static std::unique_ptr<ShareLock> take(const QString& dir, qint64 waitms);

    const QString& dir() const { return m_dir; }
    // The server's time (nanoseconds since the epoch) at the last write of the record.
    qint64 servertime() const;

  private:
    ShareLock(QString dir, QString token);
    struct State;
    bool writerecord();
    void refresh(bool always);
    bool stillours();
    void dropdirectory();
    friend void refreshsharelocks();
    friend bool dropsharelock(const QString& dir);
    friend void confirmsharelock(const QString& dir);
    QString m_dir;  // without a trailing separator
    QString m_lock; // m_dir + "/.foldarium-lock"
    QString m_token;
    std::unique_ptr<State> m_state;
};

// What an owner record says of its owner; an empty token when it says
// nothing (made, its record not written yet). The built-in SMB client's
// locks (smbclient.h) write and read the same records.
struct ShareLockRecord {
    QString host, boot, token; // boot: empty in a record of an older version
    qint64 pid = 0;
};
ShareLockRecord parsesharelockrecord(const QByteArray& text);

// Rewrites the owner record of every lock this process holds that was not
// refreshed for a while; cheap to call often. Waits that may run long call it.
void refreshsharelocks();
// Removes the lock directory of a lock this process holds on `dir` (the lock
// stays held for this process, the flock still orders its writers), so that
// `dir` itself can be removed. False when no such lock is held.
bool dropsharelock(const QString& dir);
// Fencing: every file layer calls this immediately before each final step
// that makes a write visible in `dir` (the rename over a catalog file, the
// rename or link that names a copied document, the removal of a file or a
// directory), with `dir` as the directory whose lock covers the step (the
// one holding the renamed or removed entry, as lockdir() was given it).
// When this process holds the lock of `dir` and it is no longer its own
// (its record now another owner's or gone, or this process stood still for
// stalelimit() or longer by its own monotonic clock, so another workstation
// may have broken it), it throws IOError 33; the caller then abandons the
// step, removes its temporary and fails, with nothing changed. Nothing
// happens when no lock of `dir` is held here. One round trip to the server.
void confirmsharelock(const QString& dir);
// Tests only: false leaves the check above out, to show what it prevents.
void setsharefencing(bool on);
bool sharefencing();
// The server's time when this process last wrote the record of its lock on
// `dir`; nothing when it holds none.
std::optional<qint64> sharelocktime(const QString& dir);
// Whether a directory entry is a waiter's ticket that a process of this very
// boot left when it ended.
bool isendedturn(const QString& name);
// Whether a directory entry is a server-clock probe (see servernow), which a
// process killed at it may leave.
bool isclockprobe(const QString& name);
// Removes a lock directory renamed aside (see issharelock) with what it holds,
// never through a link.
void removesharelockaside(const QString& path);
// The server's time now, from a directory made and removed in `dir`
// (nanoseconds since the epoch); nothing when `dir` takes none.
std::optional<qint64> servernow(const QString& dir);

// How long a record may go unrefreshed before its lock counts as abandoned
// (30 s); settable for tests.
int stalelimit(); // milliseconds
void setstalelimit(int milliseconds);

// This host's name as the records say it; settable for tests that play
// another workstation.
QString sharehostname();
void setsharehostname(const QString& name);
// This boot of this machine (the kernel's boot id, else the machine id), as
// the records say it; settable for tests that play another machine.
QString shareboot();
void setshareboot(const QString& id);
// The process id the records say: this process's, unless a test that plays
// a process of another machine set one (0: this process's again).
void setsharepid(qint64 pid);
qint64 sharepid();
// Whether a record's owner is a process of this very machine that has ended
// (a record without the boot, of an older version: by the host name alone).
bool sharelockownergone(const ShareLockRecord& owner);
// Refuses the lock directory `lockpath` (as the user is shown it): something
// other than a lock directory stands at its name (WriteRefused).
[[noreturn]] void refuseforeignsharelock(const QString& lockpath);
// Eight hex digits that stand for this host in temporary names.
QString hosttag();
// Whether process `pid` of this host is still running.
bool processalive(qint64 pid);

} // namespace platform
