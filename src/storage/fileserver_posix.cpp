// SPDX-License-Identifier: GPL-3.0-or-later
// What a file server's mount may lack or refuse, and how the real file
// services get by without it (see fileserver_posix.h).
#include "storage/fileserver_posix.h"

#include "platform/parallel.h"
#include "storage/drivemap.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace platform::posix {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// What tests make the real services lack (see posix::setlacking), and the
// files they pretend another workstation holds open.
std::atomic<unsigned> lacking{0};
std::mutex busymutex;
std::vector<std::pair<QString, int>> busyfiles;
std::atomic<int> busywait{2000};

// A busy file pretended by a test: the step fails with EBUSY without running.
bool pretendbusy(const QString& path) {
    const std::lock_guard lock(busymutex);
    for (auto& [part, times] : busyfiles)
        if (times > 0 && path.contains(part)) {
            --times;
            errno = EBUSY;
            return true;
        }
    return false;
}

// A failed exclusive create: some servers say EPERM where the name exists.
int excluderror(int err, const QByteArray& name) {
    struct stat st;
    if (err == EPERM && ::lstat(name.constData(), &st) == 0) return EEXIST;
    return err;
}

} // namespace

bool lacks(Lacking what) {
    return (lacking.load() & what) != 0;
}

// Runs `step` (a system call's 0 or -1 with errno) on `path` again while a
// file server says another workstation has the file open (EBUSY, a sharing
// violation), waiting a little longer each time, at most about busytimeout()
// in all; then its last errno stands.
int busyretried(const QString& path, const std::function<int()>& step) {
    QElapsedTimer waited;
    waited.start();
    for (int delay = 10;; delay = std::min(delay * 2, 250)) {
        if (!pretendbusy(path) && step() == 0) return 0;
        if ((errno != EBUSY && errno != ETXTBSY) || waited.elapsed() >= busywait.load()) return -1;
        const int err = errno;
        pause(
            int(std::min<qint64>(delay, std::max<qint64>(1, busywait.load() - waited.elapsed()))));
        errno = err;
    }
}

// An exclusive create; a test that plays a server which answers a lost race
// with EPERM gets that answer, read back as EEXIST the way a real one is.
int createexclusive(const QByteArray& name, int flags, unsigned mode) {
    const int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    if (fd < 0)
        errno = excluderror(lacks(LacksExclusiveError) && errno == EEXIST ? EPERM : errno, name);
    return fd;
}

void freshen(const QString& path) noexcept {
    struct statx st;
    (void)::statx(AT_FDCWD, native(path).constData(), AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &st);
}

bool onfileserver(const QString& dir) {
    if (lacks(LacksOneStepReplace)) return true;
    struct statfs fs;
    if (::statfs(native(dir).constData(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546: // FUSE: sshfs, smbnetfs and the like
    case 0xFE534D42: // SMB2
    case 0xFF534D42: // CIFS
    case 0x517B:     // SMB
    case 0x6969:     // NFS
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
        return true;
    default:
        return false;
    }
}

namespace {

QString unescaped(const QByteArray& field) {
    return QFile::decodeName(mountinfofield(field));
}

std::mutex mountmutex;
// Keyed by the directory as given: once known, asking costs no trip to a server.
QHash<QString, std::optional<UnsafeMount>>& mountanswers() {
    static QHash<QString, std::optional<UnsafeMount>> answers;
    return answers;
}
QHash<QString, bool>& listinganswers() {
    static QHash<QString, bool> answers;
    return answers;
}

// The command lines of the running sshfs processes.
std::vector<QStringList> sshfsprocesses() {
    std::vector<QStringList> found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.isEmpty() || !pid.front().isDigit()) continue;
        const QByteArray line = readsmall(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (line.isEmpty()) continue;
        QStringList arguments;
        for (const QByteArray& a : line.split('\0'))
            arguments << QFile::decodeName(a);
        if (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
        if (QFileInfo(arguments.value(0)).fileName() == QLatin1String("sshfs"))
            found.push_back(arguments);
    }
    return found;
}

} // namespace

std::optional<Mount> mountof(const QString& dir) {
    struct stat st;
    if (::stat(native(dir).constData(), &st) != 0) return std::nullopt;
    for (const QByteArray& line : readsmall(QStringLiteral("/proc/self/mountinfo")).split('\n')) {
        // id parent major:minor root point options [optional...] - type source superoptions
        const QList<QByteArray> f = line.split(' ');
        const qsizetype dash = f.indexOf("-");
        if (f.size() < 5 || dash < 5 || dash + 2 >= f.size()) continue;
        const QList<QByteArray> device = f[2].split(':');
        if (device.size() != 2 || makedev(device[0].toUInt(), device[1].toUInt()) != st.st_dev)
            continue;
        return Mount{unescaped(f[4]), QString::fromUtf8(f[dash + 1]), unescaped(f[dash + 2])};
    }
    return std::nullopt;
}

bool sshfsasksserver(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString options;
        if (arguments[i] == QLatin1String("-o"))
            options = arguments.value(i + 1);
        else if (arguments[i].startsWith(QLatin1String("-o")))
            options = arguments[i].mid(2);
        for (const QString& option : options.split(QLatin1Char(',')))
            if (option == QLatin1String("dir_cache=no") || option == QLatin1String("cache=no"))
                return true;
    }
    return false;
}

std::optional<UnsafeMount> unsafemount(const QString& dir) {
    const std::lock_guard lock(mountmutex);
    const auto known = mountanswers().constFind(dir);
    if (known != mountanswers().constEnd()) return *known;
    if (mountanswers().size() > 10000) mountanswers().clear();
    struct statfs fs;
    // Only a FUSE client keeps a cache of its own that the kernel cannot bypass.
    if (::statfs(native(dir).constData(), &fs) != 0 || fs.f_type != 0x65735546) {
        mountanswers().insert(dir, std::nullopt);
        return std::nullopt;
    }
    std::optional<UnsafeMount> answer;
    const auto mount = mountof(dir);
    if (mount && mount->type == QLatin1String("fuse.sshfs")) {
        bool asks = false;
        const QString point = QFileInfo(mount->point).canonicalFilePath();
        for (const QStringList& arguments : sshfsprocesses()) {
            const bool ours =
                std::any_of(arguments.begin() + 1, arguments.end(), [&](const QString& a) {
                    return !a.startsWith(QLatin1Char('-')) &&
                           QFileInfo(a).canonicalFilePath() == point;
                });
            if (ours) asks = sshfsasksserver(arguments);
            if (ours) break;
        }
        if (!asks)
            answer = UnsafeMount{mount->point, mount->source, QStringLiteral("sshfs"),
                                 QStringLiteral("dir_cache=no")};
    }
    mountanswers().insert(dir, answer);
    return answer;
}

void forgetmounts() {
    const std::lock_guard lock(mountmutex);
    mountanswers().clear();
    listinganswers().clear();
}

bool freshlistings(const QString& dir) {
    const std::lock_guard lock(mountmutex);
    const auto known = listinganswers().constFind(dir);
    if (known != listinganswers().constEnd()) return *known;
    if (listinganswers().size() > 10000) listinganswers().clear();
    struct statfs fs;
    bool fresh = true;
    if (::statfs(native(dir).constData(), &fs) == 0 && fs.f_type == 0x65735546) {
        const auto mount = mountof(dir);
        fresh = !mount || mount->type != QLatin1String("fuse.smbnetfs");
    }
    listinganswers().insert(dir, fresh);
    return fresh;
}

void setlacking(unsigned features) {
    lacking.store(features);
}

void pretendopenelsewhere(const QString& pathpart, int times) {
    const std::lock_guard lock(busymutex);
    if (pathpart.isEmpty())
        busyfiles.clear();
    else
        busyfiles.emplace_back(pathpart, times);
}

int busytimeout() {
    return busywait.load();
}

void setbusytimeout(int milliseconds) {
    busywait.store(milliseconds);
}

} // namespace platform::posix
