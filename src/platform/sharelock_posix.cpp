// SPDX-License-Identifier: GPL-3.0-or-later
// The lock directory with its owner record (see sharelock.h).
#include "platform/sharelock.h"

#include "platform/errors.h"
#include "platform/fileops_posix.h"
#include "platform/parallel.h"
#include "platform/smbclient.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr qint64 millisecond = 1'000'000; // in nanoseconds
std::atomic<int> stalewait{30000};

std::mutex hostmutex;
QString hostoverride;

// The locks this process holds, for refreshsharelocks().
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

bool exists(const QString& path) {
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

// What the lock directory says about its owner.
struct Owner {
    bool recorded = false; // a record was there (else: made, its record not written yet)
    QString host, token;
    qint64 pid = 0;
    qint64 mtime = 0; // of the record, or of the directory without one
};

// Read through an open descriptor: its fstat asks the server, where a stat by
// name may answer from a client's cache of attributes. Nothing: no lock.
std::optional<Owner> readowner(const QString& lock) {
    Owner owner;
    const int fd = ::open(native(lock + QStringLiteral("/owner")).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        const int err = errno;
        if (::stat(native(lock).constData(), &st) != 0) return std::nullopt;
        owner.mtime = mtimeof(st);
        // There but refused (busy on the server): an owner that may well be
        // alive, judged by the full stale limit only.
        if (err != ENOENT) {
            owner.recorded = true;
            owner.token = QStringLiteral("unreadable");
        }
        return owner;
    }
    char buffer[2048];
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0) {
        owner.mtime = mtimeof(st);
        n = ::read(fd, buffer, sizeof buffer);
    }
    ::close(fd);
    if (n < 0) return owner; // unreadable: judged by its age alone
    for (const QByteArray& line : QByteArray(buffer, n).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        if (key == "host")
            owner.host = QString::fromUtf8(value);
        else if (key == "pid")
            owner.pid = value.toLongLong();
        else if (key == "token")
            owner.token = QString::fromLatin1(value);
    }
    // Made but not written yet (or its owner killed at it): as no record.
    owner.recorded = !owner.token.isEmpty();
    return owner;
}

// Removes a lock directory of ours with what it holds: the record, a
// breaker's directory, and what a FUSE mount made of a record unlinked
// before the server heard it closed (".fuse_hidden..."), which goes once
// the close arrives. Whether it is gone.
bool removelockdir(const QString& lock) {
    const QByteArray name = native(lock);
    (void)::unlink(native(lock + QStringLiteral("/owner")).constData());
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (::rmdir(name.constData()) == 0 || errno == ENOENT) return true;
        if (errno != ENOTEMPTY && errno != EEXIST && errno != EBUSY) return false;
        if (DIR* dir = ::opendir(name.constData())) {
            while (const dirent* e = ::readdir(dir)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                const QByteArray inside = name + '/' + e->d_name;
                if (::unlink(inside.constData()) != 0) (void)::rmdir(inside.constData());
            }
            ::closedir(dir);
        }
        ::usleep(useconds_t(2000) << attempt);
    }
    return false;
}

// Whether a lock (break directory) made at `mtime` is older than `limit`
// milliseconds by the server's clock.
bool staleby(const std::optional<qint64>& now, qint64 mtime, int limit) {
    // Whole seconds (sshfs): the write may have come late in that second.
    constexpr qint64 second = 1'000'000'000;
    if (mtime % second == 0) mtime += second - 1;
    return now && *now - mtime >= qint64(limit) * millisecond;
}

// Breaks the lock found as `seen` when it is still that lock: true when the
// lock is gone (broken here or released meanwhile), so taking it may be tried
// again at once.
bool breaklock(const QString& dir, const QString& lock, const Owner& seen) {
    const QByteArray breakdir = native(lock + QStringLiteral("/break"));
    if (::mkdir(breakdir.constData(), 0777) != 0) {
        if (errno == ENOENT) return true;
        // Another breaker at work, or one that died at it: a break takes
        // a moment only.
        struct stat st;
        if (errno == EEXIST && ::stat(breakdir.constData(), &st) == 0 &&
            staleby(servernow(dir), mtimeof(st), std::min(stalelimit(), 2000)))
            (void)::rmdir(breakdir.constData());
        return false;
    }
    const auto now = readowner(lock);
    if (!now || now->recorded != seen.recorded || now->token != seen.token) {
        (void)::rmdir(breakdir.constData()); // a new owner's lock: not ours to break
        return !now;
    }
    const QString aside =
        dir + QStringLiteral("/") + QLatin1String(sharelockname) + QLatin1Char('-') + randomhex();
    if (::rename(native(lock).constData(), native(aside).constData()) != 0) {
        (void)::rmdir(breakdir.constData());
        return false;
    }
    removesharelockaside(aside);
    return true;
}

// Whether the lock as seen belongs to an owner that is gone. One without a
// record is given a moment only: a live owner writes it right after making
// the directory (and finds out, should its lock be broken meanwhile).
bool abandoned(const QString& dir, const Owner& owner, bool judgeage) {
    if (owner.recorded && owner.host == sharehostname() && owner.pid > 0 &&
        owner.pid != qint64(::getpid()) && !processalive(owner.pid))
        return true;
    if (!judgeage) return false;
    const auto now = servernow(dir);
    if (!owner.recorded) return staleby(now, owner.mtime, std::min(stalelimit(), 2000));
    return staleby(now, owner.mtime, stalelimit());
}

// When this process last let go of each directory's lock. Waiters elsewhere
// only look now and then, so one that lets go and takes it again at once
// would keep it from them for as long as it goes on writing.
std::mutex releasemutex;
QHash<QString, qint64>& releases() {
    static QHash<QString, qint64> last;
    return last;
}

qint64 steadyms() {
    static QElapsedTimer clock;
    static std::once_flag started;
    std::call_once(started, [] { clock.start(); });
    return clock.elapsed();
}

void noterelease(const QString& dir) {
    const std::lock_guard lock(releasemutex);
    if (releases().size() > 1000) releases().clear();
    releases().insert(dir, steadyms());
}

// On a file server, a lock this process let go of a moment ago is taken
// again only after a short pause of random length, so another workstation
// waiting for it gets its turn.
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

bool issharelock(const QString& name) {
    return name == QLatin1String(sharelockname) ||
           name.startsWith(QLatin1String(sharelockname) + QLatin1Char('-'));
}

struct ShareLock::State {
    std::atomic<qint64> servertime{0};
    QElapsedTimer sincerefresh;
    quint32 refreshes = 0;
    bool dropped = false; // the directory is not ours (any more)
    std::mutex mutex;     // refresh() may run on a copy's worker thread
};

ShareLock::ShareLock(QString dir, QString token)
    : m_dir(std::move(dir)), m_lock(m_dir + QStringLiteral("/") + QLatin1String(sharelockname)),
      m_token(std::move(token)), m_state(std::make_unique<State>()) {}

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
    const QString lockpath = d + QStringLiteral("/") + QLatin1String(sharelockname);
    const QByteArray name = native(lockpath);
    QElapsedTimer waited;
    waited.start();
    giveothersaturn(d);
    qint64 lastlook = -1000, lastage = -1000;
    for (;;) {
        if (::mkdir(name.constData(), 0777) == 0) {
            std::unique_ptr<ShareLock> lock(new ShareLock(d, randomhex()));
            if (lock->writerecord()) {
                const std::lock_guard guard(heldmutex);
                heldlocks().push_back(lock.get());
                return lock;
            }
            lock->m_state->dropped = true; // broken or taken over meanwhile: try again
            continue;
        }
        int err = errno;
        if (err == EPERM && exists(lockpath)) err = EEXIST;
        if (err == ENOENT || err == ENOTDIR) raiseioerror(ENOENT, 3);
        // A server that is removing the lock just now may say EIO or EBUSY
        // for a moment (Samba through smbnetfs): waited out as a held lock.
        const bool transient = err == EIO || err == EBUSY || err == EAGAIN;
        if (err != EEXIST && !transient) raiseioerror(err);
        // A dead process of this host is seen at once; the age asks the
        // server for its time, so only now and then.
        const qint64 at = waited.elapsed();
        if (!transient && at - lastlook >= 100) {
            lastlook = at;
            const bool judgeage = at - lastage >= 500;
            if (judgeage) lastage = at;
            const auto owner = readowner(lockpath);
            if (!owner || (abandoned(d, *owner, judgeage) && breaklock(d, lockpath, *owner)))
                continue;
        }
        if (waited.elapsed() >= waitms) raiseioerror(EWOULDBLOCK);
        pause(10);
    }
}

// Writes the record into the directory just made and checks that the lock
// is still that directory: false when it was broken or taken over meanwhile.
bool ShareLock::writerecord() {
    const QByteArray record = native(m_lock + QStringLiteral("/owner"));
    const int fd = ::open(record.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == EEXIST || err == EPERM) return false;
        (void)::rmdir(native(m_lock).constData());
        raiseioerror(err);
    }
    const QByteArray text =
        "host=" + sharehostname().toUtf8() + "\npid=" + QByteArray::number(qint64(::getpid())) +
        "\ntoken=" + m_token.toLatin1() +
        "\ntaken=" + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() +
        "\nrefreshed=0000000000\n";
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    struct stat st;
    if (written && ::fstat(fd, &st) == 0) m_state->servertime = mtimeof(st);
    const int closed = ::close(fd);
    if (!written || closed != 0) {
        const int err = errno;
        dropdirectory();
        raiseioerror(err);
    }
    m_state->sincerefresh.start();
    const auto owner = readowner(m_lock);
    return owner && owner->recorded && owner->token == m_token;
}

void ShareLock::refresh() {
    const std::lock_guard lock(m_state->mutex);
    if (m_state->dropped || m_state->sincerefresh.elapsed() < stalelimit() / 4) return;
    m_state->sincerefresh.start();
    const int fd = ::open(native(m_lock + QStringLiteral("/owner")).constData(),
                          O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return; // broken while we stood still: nothing to refresh
    char buffer[2048];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    QByteArray text(buffer, std::max<ssize_t>(n, 0));
    const qsizetype at = text.indexOf("refreshed=");
    if (at >= 0 && text.contains("token=" + m_token.toLatin1())) {
        // The same length every time: a reader never sees a shorter record.
        const QByteArray count =
            QByteArray::number(++m_state->refreshes).rightJustified(10, '0').right(10);
        // A write that did not go through leaves the server's time as it was:
        // the lock counts as refreshed only by what the server stamped.
        struct stat st;
        if (::pwrite(fd, count.constData(), 10, off_t(at + 10)) == 10 && ::fstat(fd, &st) == 0)
            m_state->servertime = mtimeof(st);
    }
    ::close(fd);
}

// Removes the record and the directory when they are still this lock's.
void ShareLock::dropdirectory() {
    m_state->dropped = true;
    const auto owner = readowner(m_lock);
    if (!owner || (owner->recorded && owner->token != m_token)) return;
    if (removelockdir(m_lock)) return;
    // A server that holds it a while longer: out of the way at least.
    const QString aside = m_lock + QLatin1Char('-') + randomhex();
    if (::rename(native(m_lock).constData(), native(aside).constData()) == 0)
        removesharelockaside(aside);
}

void refreshsharelocks() {
    {
        const std::lock_guard lock(heldmutex); // none is released meanwhile
        for (ShareLock* held : heldlocks())
            held->refresh();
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
        return true;
    }
    return false;
}

std::optional<qint64> sharelocktime(const QString& dir) {
    const QString d = withoutseparator(dir);
    const std::lock_guard lock(heldmutex);
    for (const ShareLock* held : heldlocks())
        if (held->dir() == d) return held->servertime();
    return std::nullopt;
}

void removesharelockaside(const QString& path) {
    (void)removelockdir(path);
}

std::optional<qint64> servernow(const QString& dir) {
    // Named as our temporaries are, so an interrupted probe is cleaned up too.
    const QString probe = withoutseparator(dir) + QStringLiteral("/.foldarium-clock.tmp-") +
                          hosttag() + QLatin1Char('-') + QString::number(qint64(::getpid())) +
                          QLatin1Char('-') + randomhex();
    const QByteArray name = native(probe);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    std::optional<qint64> now;
    struct stat st;
    if (::write(fd, "x", 1) == 1 && ::fstat(fd, &st) == 0) now = mtimeof(st);
    ::close(fd);
    ::unlink(name.constData());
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

QString hosttag() {
    // FNV-1a: the same host gives the same tag in every process.
    quint32 hash = 2166136261u;
    for (const char c : sharehostname().toUtf8()) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

bool processalive(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace platform
