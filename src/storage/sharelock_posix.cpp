// SPDX-License-Identifier: GPL-3.0-or-later
// The lock directory with its owner record (see sharelock.h).
#include "storage/sharelock.h"

#include "platform/errors.h"
#include "platform/parallel.h"
#include "storage/fileops_posix.h"
#include "storage/fileserver_posix.h"
#include "storage/smbclient.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr qint64 millisecond = 1'000'000; // in nanoseconds
std::atomic<int> stalewait{30000};
std::atomic<bool> fencing{true};
std::atomic<qint64> pidoverride{0};

qint64 recordedpid() {
    const qint64 pid = pidoverride.load();
    return pid > 0 ? pid : qint64(::getpid());
}

std::mutex hostmutex;
QString hostoverride, bootoverride;

// The waits of platform/ keep this process's locks alive, the built-in SMB
// client's too (pause() calls the hook).
[[maybe_unused]] const bool pausehooked = (setpausehook(&refreshsharelocks), true);

// The locks this process holds, for refreshsharelocks() and confirmsharelock().
std::mutex heldmutex;
std::vector<ShareLock*>& heldlocks() {
    static std::vector<ShareLock*> held;
    return held;
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString withoutseparator(QString dir) {
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString randomhex() {
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                    QLatin1Char('0'));
}

qint64 mtimeof(const struct stat& st) {
    return qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// One descriptor, closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            if (fd >= 0) ::close(fd);
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    explicit operator bool() const { return fd >= 0; }
};

constexpr char recordpath[] = ".foldarium-lock/owner";

// Opens `path` below the directory `dirfd` without following any symbolic
// link on the way: a link in the lock's place never leads elsewhere.
int openbeneath(int dirfd, const char* path, int flags, mode_t mode = 0) {
    struct open_how how = {};
    how.flags = quint64(flags | O_CLOEXEC | O_NOFOLLOW);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, dirfd, path, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return int(fd);
    // An older kernel: the lock directory is opened first, link refused.
    const char* slash = std::strchr(path, '/');
    if (!slash) return ::openat(dirfd, path, flags | O_CLOEXEC | O_NOFOLLOW, mode);
    const Fd lock(::openat(dirfd, QByteArray(path, slash - path).constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock) return -1;
    return ::openat(lock.fd, slash + 1, flags | O_CLOEXEC | O_NOFOLLOW, mode);
}

QString lockpathof(const QString& dir) {
    return dir + QStringLiteral("/") + QLatin1String(sharelockname);
}

// Something that is not a lock directory of ours stands at the lock's name.
[[noreturn]] void foreignlock(const QString& dir) {
    refuseforeignsharelock(lockpathof(dir));
}

// A lock that its owner left and that this user may not break.
[[noreturn]] void lockedfor(const QString& dir) {
    throw WriteRefused(
        QStringLiteral("Запис неможливий, папку заблоковано: %1").arg(lockpathof(dir)));
}

// What the lock directory says about its owner.
struct Owner {
    bool recorded = false; // a record was there (else: made, its record not written yet)
    QString host, boot, token;
    qint64 pid = 0;
    qint64 mtime = 0;    // of the record, or of the directory without one
    bool notdir = false; // no directory at the lock's name (nor a link)
};

// Read through an open descriptor: its fstat asks the server, where a stat by
// name may answer from a client's cache of attributes. Nothing: no lock.
// Something other than a directory at the lock's name is refused (foreignlock).
std::optional<Owner> readowner(int dirfd, const QString& dir) {
    Owner owner;
    const Fd fd(openbeneath(dirfd, recordpath, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (!fd) {
        const int err = errno;
        if (::fstatat(dirfd, sharelockname, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        if (S_ISLNK(st.st_mode)) foreignlock(dir);
        owner.mtime = mtimeof(st);
        if (!S_ISDIR(st.st_mode)) {
            // Something else in its place: foreign, unless a server described
            // a lock directory on its way out oddly for a moment (smbnetfs),
            // which the caller tells by looking again (see take).
            owner.notdir = true;
            owner.recorded = true;
            owner.token = QStringLiteral("unreadable");
            return owner;
        }
        // There but refused (busy on the server, or a link in the record's
        // place): an owner that may well be alive, judged by the full stale
        // limit only.
        if (err != ENOENT) {
            owner.recorded = true;
            owner.token = QStringLiteral("unreadable");
        }
        return owner;
    }
    char buffer[2048];
    ssize_t n = -1;
    if (::fstat(fd.fd, &st) == 0) {
        owner.mtime = mtimeof(st);
        n = ::read(fd.fd, buffer, sizeof buffer);
    }
    if (n < 0) return owner; // unreadable: judged by its age alone
    const ShareLockRecord record = parsesharelockrecord(QByteArray(buffer, n));
    owner.host = record.host;
    owner.boot = record.boot;
    owner.pid = record.pid;
    owner.token = record.token;
    // Made but not written yet (or its owner killed at it): as no record.
    owner.recorded = !owner.token.isEmpty();
    return owner;
}

// Removes the lock directory `name` of the directory `parentfd` with what it
// holds: the record, a breaker's directory, and what a FUSE mount made of a
// record unlinked before the server heard it closed (".fuse_hidden..."),
// which goes once the close arrives. Never through a link: what is not a
// directory there is left alone. Whether it is gone.
bool removelockdir(int parentfd, const QByteArray& name) {
    {
        const Fd lock(
            ::openat(parentfd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!lock) return errno == ENOENT;
        (void)::unlinkat(lock.fd, "owner", 0);
    } // closed first: a server may not remove a directory still open
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (::unlinkat(parentfd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
            return true;
        if (errno != ENOTEMPTY && errno != EEXIST && errno != EBUSY) return false;
        const int lock =
            ::openat(parentfd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0) return false;
        if (DIR* dir = ::fdopendir(lock)) {
            while (const dirent* e = ::readdir(dir)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                if (::unlinkat(lock, e->d_name, 0) != 0)
                    (void)::unlinkat(lock, e->d_name, AT_REMOVEDIR);
            }
            ::closedir(dir); // closes `lock` too
        } else {
            ::close(lock);
        }
        ::usleep(useconds_t(2000) << attempt);
    }
    return false;
}

Fd opendirectory(const QString& dir) {
    return Fd(::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Whether a lock (break directory) made at `mtime` is older than `limit`
// milliseconds by the server's clock.
bool staleby(const std::optional<qint64>& now, qint64 mtime, int limit) {
    // Whole seconds (sshfs): the write may have come late in that second.
    constexpr qint64 second = 1'000'000'000;
    if (mtime % second == 0) mtime += second - 1;
    return now && *now - mtime >= qint64(limit) * millisecond;
}

// Gives what the lock made the folder's permission bits, so any user who
// may write the folder may also break the lock once it is abandoned (a
// server that made it as the folder already is asked nothing more).
void modeasfolder(int dirfd, int madefd) {
    struct stat folder, made;
    if (::fstat(dirfd, &folder) != 0 || ::fstat(madefd, &made) != 0) return;
    const mode_t want = folder.st_mode & 0777;
    if ((made.st_mode & 0777) != want) (void)::fchmod(madefd, want);
}

// Makes the directory `name` in `parentfd`, its mode the folder's (see
// modeasfolder); mkdir's answer.
int makelockdir(int parentfd, int folderfd, const char* name) {
    if (::mkdirat(parentfd, name, 0777) != 0) return -1;
    struct stat folder;
    if (::fstat(folderfd, &folder) == 0 && (folder.st_mode & 022) != 0) {
        const Fd made(::openat(parentfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made) modeasfolder(folderfd, made.fd);
    }
    return 0;
}

// Breaks the lock found as `seen` when it is still that lock: true when the
// lock is gone (broken here or released meanwhile), so taking it may be tried
// again at once. Refused (lockedfor) when this user may not break it.
bool breaklock(int dirfd, const QString& dir, const Owner& seen) {
    const QByteArray breakdir = QByteArray(sharelockname) + "/break";
    struct stat st;
    if (::fstatat(dirfd, sharelockname, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (!S_ISDIR(st.st_mode)) return false; // readowner() tells what it is
    if (makelockdir(dirfd, dirfd, breakdir.constData()) != 0) {
        if (errno == ENOENT) return true;
        if (errno == EACCES || errno == EPERM || errno == EROFS) lockedfor(dir);
        // Another breaker at work, or one that died at it: a break takes
        // a moment only.
        if (errno == EEXIST &&
            ::fstatat(dirfd, breakdir.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode) &&
            staleby(servernow(dir), mtimeof(st), std::min(stalelimit(), 2000)))
            (void)::unlinkat(dirfd, breakdir.constData(), AT_REMOVEDIR);
        return false;
    }
    const auto now = readowner(dirfd, dir);
    if (!now || now->recorded != seen.recorded || now->token != seen.token) {
        (void)::unlinkat(dirfd, breakdir.constData(),
                         AT_REMOVEDIR); // a new owner's: not ours to break
        return !now;
    }
    const QByteArray aside = QByteArray(sharelockname) + '-' + randomhex().toLatin1();
    if (::renameat(dirfd, sharelockname, dirfd, aside.constData()) != 0) {
        const int err = errno;
        (void)::unlinkat(dirfd, breakdir.constData(), AT_REMOVEDIR);
        if (err == EACCES || err == EPERM) lockedfor(dir);
        return false;
    }
    (void)removelockdir(dirfd, aside);
    return true;
}

// Whether the lock as seen belongs to an owner that is gone. One without a
// record is given a moment only: a live owner writes it right after making
// the directory (and finds out, should its lock be broken meanwhile). A
// process id is judged only when the record comes from this very boot of
// this machine (another machine of the same name has its own processes);
// an older record, without the boot, by the host name as before.
bool abandoned(const QString& dir, const Owner& owner, bool judgeage) {
    if (owner.recorded && sharelockownergone({owner.host, owner.boot, owner.token, owner.pid}))
        return true;
    if (!judgeage) return false;
    const auto now = servernow(dir);
    if (!owner.recorded) return staleby(now, owner.mtime, std::min(stalelimit(), 2000));
    return staleby(now, owner.mtime, stalelimit());
}

// Waiters line up by tickets: directories ".foldarium-lock-turn-<number>-
// <host tag>-<boot tag>-<pid>" beside the lock, numbered one past the highest
// in a fresh listing; two waiters that came at once and took one number are
// ordered by the rest of the name, the same for all. Only the waiter holding
// the lowest ticket tries to take the lock; one who took it without a ticket
// while others hold tickets lets go at once and lines up behind them. A
// ticket of this very boot whose process has ended holds nobody's turn and
// is removed by whoever sees it, as a lock of such an owner is broken at once.
// Any other ticket (another machine's, or an older version's number alone)
// that stays first while the lock is free for turnlimit is removed by the next
// in line: its waiter would have taken the lock by then.
constexpr int turnlimit = 1500; // ms

const QRegularExpression& ticketpattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^%1-([0-9]{1,19})(?:-([0-9a-f]{8})-([0-9a-f]{8})-([0-9]{1,10}))?$")
            .arg(QRegularExpression::escape(QLatin1String(shareturnname))));
    return pattern;
}

// FNV-1a: the same text gives the same tag in every process.
QString tagof(const QByteArray& text) {
    quint32 hash = 2166136261u;
    for (const char c : text) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

QString boottag() {
    return tagof(shareboot().toLatin1());
}

struct Ticket {
    quint64 n = 0;
    QByteArray name;
    bool operator<(const Ticket& o) const { return n != o.n ? n < o.n : name < o.name; }
};

Ticket ticketof(quint64 n) {
    return {n, QByteArray(shareturnname) + '-' + QByteArray::number(n).rightJustified(10, '0') +
                   '-' + hosttag().toLatin1() + '-' + boottag().toLatin1() + '-' +
                   QByteArray::number(recordedpid())};
}

// A ticket's number; nothing when `name` is none. `ended`: whether a process
// of this very boot that has ended left it.
std::optional<quint64> parseticket(const QString& name, bool* ended = nullptr) {
    const QRegularExpressionMatch m = ticketpattern().match(name);
    if (!m.hasMatch()) return std::nullopt;
    if (ended) {
        const qint64 pid = m.captured(4).toLongLong();
        *ended = m.hasCaptured(4) && m.captured(2) == hosttag() && m.captured(3) == boottag() &&
                 pid > 0 && pid != recordedpid() && !processalive(pid);
    }
    return m.captured(1).toULongLong();
}

// The tickets in the folder, lowest first: a fresh listing from the server.
// Those whose waiter of this boot has ended are removed on the way.
std::vector<Ticket> tickets(int dirfd) {
    std::vector<Ticket> found;
    const int fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return found;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return found;
    }
    const QByteArray prefix = QByteArray(shareturnname) + '-';
    std::vector<QByteArray> ended;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (!name.startsWith(prefix)) continue;
        bool gone = false;
        const auto n = parseticket(QString::fromLatin1(name), &gone);
        if (!n) continue;
        if (gone)
            ended.push_back(name);
        else
            found.push_back({*n, name});
    }
    ::closedir(dir);
    for (const QByteArray& name : ended)
        (void)::unlinkat(dirfd, name.constData(), AT_REMOVEDIR);
    std::sort(found.begin(), found.end());
    return found;
}

qint64 steadyms() {
    static QElapsedTimer clock;
    static std::once_flag started;
    std::call_once(started, [] { clock.start(); });
    return clock.elapsed();
}

// When this process last let go of each directory's lock. Where waiters
// cannot line up (see freshlistings), they only look now and then, so one
// that lets go and takes it again at once would keep it from them for as
// long as it goes on writing: it pauses a moment of random length first.
std::mutex releasemutex;
QHash<QString, qint64>& releases() {
    static QHash<QString, qint64> last;
    return last;
}

void noterelease(const QString& dir) {
    const std::lock_guard lock(releasemutex);
    if (releases().size() > 1000) releases().clear();
    releases().insert(dir, steadyms());
}

void giveothersaturn(const QString& dir) {
    qint64 released = -1;
    {
        const std::lock_guard lock(releasemutex);
        released = releases().value(dir, -1);
    }
    if (released < 0 || steadyms() - released > 100 || !posix::onfileserver(dir)) return;
    pause(20 + int(QRandomGenerator::global()->bounded(30)));
}

} // namespace

ShareLockRecord parsesharelockrecord(const QByteArray& text) {
    ShareLockRecord record;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        if (key == "host")
            record.host = QString::fromUtf8(value);
        else if (key == "boot")
            record.boot = QString::fromLatin1(value);
        else if (key == "pid")
            record.pid = value.toLongLong();
        else if (key == "token")
            record.token = QString::fromLatin1(value);
    }
    return record;
}

bool issharelock(const QString& name) {
    return name == QLatin1String(sharelockname) ||
           name.startsWith(QLatin1String(sharelockname) + QLatin1Char('-'));
}

bool isendedturn(const QString& name) {
    bool ended = false;
    return parseticket(name, &ended) && ended;
}

bool isclockprobe(const QString& name) {
    return name.startsWith(QLatin1String(sharelockname) + QStringLiteral("-clock-"));
}

struct ShareLock::State {
    std::atomic<qint64> servertime{0};
    QElapsedTimer sincerefresh; // since the record was last written, by our own clock
    quint32 refreshes = 0;
    bool dropped = false; // the directory is not ours (any more)
    bool lost = false;    // broken by another, or this process stood still too long
    Fd dirfd;             // the folder, which every step on the lock is relative to
    std::mutex mutex;     // refresh() may run on a copy's worker thread
};

ShareLock::ShareLock(QString dir, QString token)
    : m_dir(std::move(dir)), m_lock(lockpathof(m_dir)), m_token(std::move(token)),
      m_state(std::make_unique<State>()) {}

ShareLock::~ShareLock() {
    {
        const std::lock_guard lock(heldmutex);
        auto& held = heldlocks();
        held.erase(std::remove(held.begin(), held.end(), this), held.end());
    }
    const std::lock_guard lock(m_state->mutex);
    if (!m_state->dropped) dropdirectory();
    noterelease(m_dir);
}

qint64 ShareLock::servertime() const {
    return m_state->servertime.load();
}

std::unique_ptr<ShareLock> ShareLock::take(const QString& dir, qint64 waitms) {
    const QString d = withoutseparator(dir);
    Fd dirfd = opendirectory(d);
    if (!dirfd) raiseioerror(errno, iocode::pathnotfound);
    QElapsedTimer waited;
    waited.start();
    qint64 lastlook = -1000, lastage = -1000;
    qint64 notdirsince = -1;      // when something other than a directory was first seen there
    std::optional<Ticket> ticket; // ours, once lined up
    bool first = false;           // our ticket is the lowest: ours is the next turn
    QByteArray ahead;             // the first ticket ahead of ours, and since when
    qint64 aheadsince = -1;
    auto leave = [&] {
        if (ticket) (void)::unlinkat(dirfd.fd, ticket->name.constData(), AT_REMOVEDIR);
        ticket.reset();
        first = false;
    };
    // Where listings lag behind the server, waiters cannot see the line:
    // they wait unordered, as mkdir lets them.
    const bool lines = posix::freshlistings(d);
    if (!lines) giveothersaturn(d);
    auto lineup = [&] {
        if (!lines) return;
        const std::vector<Ticket> now = tickets(dirfd.fd);
        quint64 n = now.empty() ? 1 : now.back().n + 1;
        for (int tries = 0; tries < 50; ++tries, ++n) {
            const Ticket mine = ticketof(n);
            if (makelockdir(dirfd.fd, dirfd.fd, mine.name.constData()) == 0) {
                ticket = mine;
                return;
            }
            if (errno != EEXIST) return; // cannot line up here: waits unordered
        }
    };
    // Whether we may try the lock now: without a ticket, or first in line.
    auto ourturn = [&] {
        if (!ticket || first) return true;
        const std::vector<Ticket> now = tickets(dirfd.fd);
        if (now.empty() || !(now.front() < *ticket)) return first = true;
        if (now.front().name != ahead) {
            ahead = now.front().name;
            aheadsince = steadyms();
        } else if (steadyms() - aheadsince >= turnlimit) {
            // First for long with the lock free: its waiter is gone.
            struct stat st;
            if (::fstatat(dirfd.fd, sharelockname, &st, AT_SYMLINK_NOFOLLOW) != 0)
                (void)::unlinkat(dirfd.fd, ahead.constData(), AT_REMOVEDIR);
            aheadsince = steadyms();
        }
        return false;
    };
    for (;;) {
        int err = EEXIST;
        if (ourturn()) {
            if (makelockdir(dirfd.fd, dirfd.fd, sharelockname) == 0) {
                std::unique_ptr<ShareLock> lock(new ShareLock(d, randomhex()));
                lock->m_state->dirfd = Fd(::dup(dirfd.fd));
                if (!lock->writerecord()) {
                    lock->m_state->dropped = true; // broken or taken over meanwhile: try again
                    continue;
                }
                // Taken in passing while others wait in line: theirs first.
                if (lines && !ticket && !tickets(dirfd.fd).empty()) {
                    lock.reset();
                    lineup();
                    continue;
                }
                leave();
                const std::lock_guard guard(heldmutex);
                heldlocks().push_back(lock.get());
                return lock;
            }
            err = errno;
            if (err == EPERM || err == EIO || err == EBUSY) {
                // Samba through smbnetfs answers a held lock with EIO or
                // EPERM: the directory is looked at to tell it from a glitch.
                struct stat st;
                if (::fstatat(dirfd.fd, sharelockname, &st, AT_SYMLINK_NOFOLLOW) == 0) err = EEXIST;
            }
            if (err == ENOENT || err == ENOTDIR) {
                leave();
                raiseioerror(ENOENT, 3);
            }
            // A server that is removing the lock just now may say EIO or
            // EBUSY for a moment: waited out as a held lock.
            const bool transient = err == EIO || err == EBUSY || err == EAGAIN;
            if (err != EEXIST && !transient) {
                leave();
                raiseioerror(err, iocode::filenotfound, d); // a folder this user may not write
            }
            if (!ticket) lineup();
            if (transient) err = EAGAIN;
        }
        // Every waiter, in line or not, looks at the holder now and then: a
        // dead process of this host is seen at once; the age asks the server
        // for its time, so only now and then.
        const qint64 at = waited.elapsed();
        if (err == EEXIST && at - lastlook >= 100) {
            lastlook = at;
            const bool judgeage = at - lastage >= 500;
            if (judgeage) lastage = at;
            try {
                const auto owner = readowner(dirfd.fd, d);
                if (owner && owner->notdir) {
                    if (notdirsince < 0) notdirsince = at;
                    if (at - notdirsince >= 1000) foreignlock(d); // it stays: foreign
                } else {
                    notdirsince = -1;
                    if (owner && abandoned(d, *owner, judgeage) && breaklock(dirfd.fd, d, *owner))
                        continue;
                }
            } catch (...) {
                leave();
                throw;
            }
        }
        if (waited.elapsed() >= waitms) {
            leave();
            raiseioerror(EWOULDBLOCK);
        }
        // The first in line asks often, to find the lock free at once; those
        // behind it less often, so they do not keep the server busy.
        pause(first ? 3 : ticket ? 15 + int(QRandomGenerator::global()->bounded(10)) : 10);
    }
}

// Writes the record into the directory just made and checks that the lock
// is still that directory: false when it was broken or taken over meanwhile.
bool ShareLock::writerecord() {
    const int dirfd = m_state->dirfd.fd;
    Fd fd(openbeneath(dirfd, recordpath, O_WRONLY | O_CREAT | O_EXCL, 0644));
    if (!fd) {
        const int err = errno;
        if (err == ENOENT || err == EEXIST || err == EPERM || err == ELOOP) return false;
        (void)::unlinkat(dirfd, sharelockname, AT_REMOVEDIR);
        raiseioerror(err);
    }
    // Started before the write: the server's time of the record is no
    // earlier than this, so our own clock never counts the lock younger
    // than its breakers do.
    m_state->sincerefresh.start();
    const QByteArray text =
        "host=" + sharehostname().toUtf8() + "\nboot=" + shareboot().toLatin1() +
        "\npid=" + QByteArray::number(recordedpid()) + "\ntoken=" + m_token.toLatin1() +
        "\ntaken=" + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() +
        "\nrefreshed=0000000000\n";
    const bool written = ::write(fd.fd, text.constData(), size_t(text.size())) == text.size();
    struct stat st;
    if (written && ::fstat(fd.fd, &st) == 0) m_state->servertime = mtimeof(st);
    const int closed = ::close(std::exchange(fd.fd, -1));
    if (!written || closed != 0) {
        const int err = errno;
        dropdirectory();
        raiseioerror(err);
    }
    const auto owner = readowner(dirfd, m_dir);
    return owner && owner->recorded && owner->token == m_token;
}

void ShareLock::refresh(bool always) {
    if (m_state->dropped || m_state->lost) return;
    if (!always && m_state->sincerefresh.elapsed() < stalelimit() / 4) return;
    // Too late: another may have broken it already, whatever the record says.
    if (m_state->sincerefresh.elapsed() >= stalelimit()) {
        m_state->lost = true;
        return;
    }
    QElapsedTimer started;
    started.start();
    const Fd fd(openbeneath(m_state->dirfd.fd, recordpath, O_RDWR | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) m_state->lost = true; // broken
        return;
    }
    char buffer[2048];
    const ssize_t n = ::pread(fd.fd, buffer, sizeof buffer, 0);
    QByteArray text(buffer, std::max<ssize_t>(n, 0));
    const qsizetype at = text.indexOf("refreshed=");
    if (at < 0 || !text.contains("token=" + m_token.toLatin1() + '\n')) {
        m_state->lost = true;
        return;
    }
    // The same length every time: a reader never sees a shorter record.
    const QByteArray count =
        QByteArray::number(++m_state->refreshes).rightJustified(10, '0').right(10);
    // A write that did not go through leaves the server's time as it was:
    // the lock counts as refreshed only by what the server stamped.
    if (::pwrite(fd.fd, count.constData(), 10, off_t(at + 10)) != 10) return;
    struct stat st;
    if (::fstat(fd.fd, &st) == 0) m_state->servertime = mtimeof(st);
    m_state->sincerefresh = started;
}

bool ShareLock::stillours() {
    if (!fencing.load()) return true;
    if (m_state->lost) return false;
    if (m_state->dropped) return true; // let go of on purpose, for removing the folder
    if (m_state->sincerefresh.elapsed() >= stalelimit()) {
        m_state->lost = true;
        return false;
    }
    try {
        // A record that a server refuses to open for a moment (smbnetfs says
        // EIO now and then) is asked again; only a record seen is judged.
        std::optional<Owner> owner = readowner(m_state->dirfd.fd, m_dir);
        for (int again = 0; again < 5 && owner && owner->token == QLatin1String("unreadable");
             ++again) {
            ::usleep(useconds_t(2000) << again);
            owner = readowner(m_state->dirfd.fd, m_dir);
        }
        if (!owner || !owner->recorded || owner->token != m_token) m_state->lost = true;
    } catch (const Error&) {
        m_state->lost = true; // something else in its place
    }
    if (!m_state->lost) refresh(false);
    return !m_state->lost;
}

// Removes the record and the directory when they are still this lock's.
void ShareLock::dropdirectory() {
    m_state->dropped = true;
    if (m_state->lost || !m_state->dirfd) return;
    std::optional<Owner> owner;
    try {
        owner = readowner(m_state->dirfd.fd, m_dir);
    } catch (const Error&) {
        return; // not a lock of ours there
    }
    if (!owner || (owner->recorded && owner->token != m_token)) return;
    if (removelockdir(m_state->dirfd.fd, QByteArray(sharelockname))) return;
    // A server that holds it a while longer: out of the way at least.
    const QByteArray aside = QByteArray(sharelockname) + '-' + randomhex().toLatin1();
    if (::renameat(m_state->dirfd.fd, sharelockname, m_state->dirfd.fd, aside.constData()) == 0)
        (void)removelockdir(m_state->dirfd.fd, aside);
}

void refreshsharelocks() {
    {
        const std::lock_guard lock(heldmutex); // none is released meanwhile
        for (ShareLock* held : heldlocks()) {
            const std::lock_guard guard(held->m_state->mutex);
            held->refresh(false);
        }
    }
    refreshsmblocks(); // the built-in SMB client's, made through its own services
}

bool dropsharelock(const QString& dir) {
    const QString d = withoutseparator(dir);
    const std::lock_guard lock(heldmutex);
    for (ShareLock* held : heldlocks()) {
        if (held->m_dir != d) continue;
        const std::lock_guard guard(held->m_state->mutex);
        if (held->m_state->dropped) return false;
        held->dropdirectory();
        // The waiters' tickets go with the directory: its waiters find it gone.
        const int fd = held->m_state->dirfd.fd;
        if (fd >= 0)
            for (const Ticket& t : tickets(fd))
                (void)::unlinkat(fd, t.name.constData(), AT_REMOVEDIR);
        return true;
    }
    return false;
}

void confirmsharelock(const QString& dir) {
    const QString d = withoutseparator(dir);
    if (issmbpath(d)) return confirmsmblock(d); // the built-in client's locks, its own services
    const std::lock_guard lock(heldmutex);
    for (ShareLock* held : heldlocks()) {
        if (held->m_dir != d) continue;
        const std::lock_guard guard(held->m_state->mutex);
        if (!held->stillours()) raiseioerror(EWOULDBLOCK);
        return;
    }
}

void setsharefencing(bool on) {
    fencing.store(on);
}

bool sharefencing() {
    return fencing.load();
}

[[noreturn]] void refuseforeignsharelock(const QString& lockpath) {
    throw WriteRefused(
        QStringLiteral("Запис неможливий: замість блокування тут стороннє посилання чи файл, "
                       "його слід прибрати: %1")
            .arg(lockpath));
}

bool sharelockownergone(const ShareLockRecord& owner) {
    return owner.host == sharehostname() && (owner.boot.isEmpty() || owner.boot == shareboot()) &&
           owner.pid > 0 && owner.pid != recordedpid() && !processalive(owner.pid);
}

std::optional<qint64> sharelocktime(const QString& dir) {
    const QString d = withoutseparator(dir);
    const std::lock_guard lock(heldmutex);
    for (const ShareLock* held : heldlocks())
        if (held->dir() == d) return held->servertime();
    return std::nullopt;
}

void removesharelockaside(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const Fd parent = opendirectory(slash < 0    ? QStringLiteral(".")
                                    : slash == 0 ? QStringLiteral("/")
                                                 : path.left(slash));
    if (parent) (void)removelockdir(parent.fd, native(path.mid(slash + 1)));
}

std::optional<qint64> servernow(const QString& dir) {
    // A directory made and removed: a FUSE client removes it at once (a
    // file unlinked before the server heard it closed would stay hidden
    // there). Named so that an interrupted probe is cleaned up as well.
    const QByteArray name = native(
        QLatin1String(sharelockname) + QStringLiteral("-clock-") + hosttag() + QLatin1Char('-') +
        QString::number(qint64(::getpid())) + QLatin1Char('-') + randomhex());
    const Fd dirfd = opendirectory(withoutseparator(dir));
    if (!dirfd || ::mkdirat(dirfd.fd, name.constData(), 0700) != 0) return std::nullopt;
    std::optional<qint64> now;
    struct stat st;
    if (::fstatat(dirfd.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) now = mtimeof(st);
    // A server restarting just now refuses for a moment: asked again, so
    // the probe does not wait for the stale limit to be cleaned up.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (::unlinkat(dirfd.fd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT) break;
        ::usleep(useconds_t(10000) << attempt);
    }
    return now;
}

int stalelimit() {
    return stalewait.load();
}

void setstalelimit(int milliseconds) {
    stalewait.store(milliseconds);
}

QString sharehostname() {
    {
        const std::lock_guard lock(hostmutex);
        if (!hostoverride.isEmpty()) return hostoverride;
    }
    static const QString name = [] {
        char buffer[256] = {};
        if (::gethostname(buffer, sizeof buffer - 1) != 0) return QStringLiteral("localhost");
        return QString::fromUtf8(buffer);
    }();
    return name;
}

void setsharehostname(const QString& name) {
    const std::lock_guard lock(hostmutex);
    hostoverride = name;
}

QString shareboot() {
    {
        const std::lock_guard lock(hostmutex);
        if (!bootoverride.isEmpty()) return bootoverride;
    }
    static const QString boot = [] {
        for (const char* file : {"/proc/sys/kernel/random/boot_id", "/etc/machine-id"}) {
            QString id = QString::fromLatin1(posix::readsmall(QString::fromLatin1(file))).trimmed();
            id.remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z-]")));
            if (!id.isEmpty()) return id.left(64);
        }
        return QString();
    }();
    return boot;
}

void setsharepid(qint64 pid) {
    pidoverride.store(pid);
}

qint64 sharepid() {
    return recordedpid();
}

void setshareboot(const QString& id) {
    const std::lock_guard lock(hostmutex);
    bootoverride = id;
}

QString hosttag() {
    return tagof(sharehostname().toUtf8());
}

bool processalive(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace platform
