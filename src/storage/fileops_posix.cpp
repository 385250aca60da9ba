// SPDX-License-Identifier: GPL-3.0-or-later
// The file services on POSIX; with fileserver_posix.cpp and sharelock_posix.cpp
// the only files of the program that include OS headers.
#include "storage/fileops_posix.h"

#include "platform/errors.h"
#include "platform/parallel.h"
#include "storage/copywatch.h"
#include "storage/drivemap.h"
#include "storage/fileserver_posix.h"
#include "storage/sharelock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

[[noreturn]] void fail(int err, int enoentcode = iocode::filenotfound) {
    raiseioerror(err, enoentcode);
}

// Owns one file descriptor: closed when the owner goes, whichever way it goes.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (m_fd >= 0) ::close(m_fd);
            m_fd = other.release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now and tells whether the kernel reported a late write error
    // (0, or the errno of close).
    int close() {
        const int fd = release();
        return fd < 0 || ::close(fd) == 0 ? 0 : errno;
    }

  private:
    int m_fd;
};

// The directory that holds `path` as the kernel sees it.
QString parentof(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    if (slash == 0) return QStringLiteral("/");
    return p.left(slash);
}

// Whether anything is at `path`, links not followed.
bool lexists(const QString& path) {
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

// A missing file is "File not found"; a missing directory on the way to it
// is "Path not found", as the user would be told on Windows.
int missingcode(const QString& path) {
    return lexists(parentof(path)) ? iocode::filenotfound : iocode::pathnotfound;
}

bool readonlybit(const QString& path) {
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// Root ignores permissions, so the read-only attribute is checked by hand:
// a file with its owner-write bit clear is not written, replaced or deleted,
// and a directory with it clear gets no new entries and loses none.
void refusereadonlyfile(const QString& path) {
    if (readonlybit(path)) fail(EACCES);
}

void refusereadonlydir(const QString& path) {
    if (readonlybit(parentof(path))) fail(EACCES);
}

bool writeall(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Reserves the blocks of a large new file before writing it. Without that,
// ext4 allocates them late, and a rename over an existing file (every atomic
// write) then pushes the whole file to the disk inside rename(): about 30 ms
// for a 45 MB snapshot. The size is kept; a file system that cannot do it
// simply writes as before.
constexpr qint64 preallocatesize = qint64(1) << 20;

void preallocate(int fd, qint64 size) {
#ifdef FALLOC_FL_KEEP_SIZE
    if (size >= preallocatesize) (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
#else
    (void)fd;
    (void)size;
#endif
}

// The local flock, which orders this machine's processes cheaply, and the
// lock directory, which orders the workstations of a file server.
class PosixDirLock : public DirLock {
  public:
    PosixDirLock(Fd fd, std::unique_ptr<ShareLock> share)
        : m_fd(std::move(fd)), m_share(std::move(share)) {}
    ~PosixDirLock() override {
        m_share.reset(); // first: a workstation waiting for it finds it free
        ::flock(m_fd.get(), LOCK_UN);
    }

  private:
    Fd m_fd;
    std::unique_ptr<ShareLock> m_share;
};

// Above this size a copy runs on a worker thread (see serving).
constexpr qint64 backgroundcopysize = qint64(8) << 20;

class PosixFileOps : public FileOps {
  public:
    bool concurrent() const override { return true; }
    bool onfileserver(const QString& path) override { return onfileservermount(path); }

    std::optional<FileInfo> stat(const QString& path) override {
        struct stat st;
        if (::stat(native(path).constData(), &st) != 0) return std::nullopt;
        return infoof(st);
    }

    std::optional<QByteArray> readall(const QString& path) override {
        const Fd fd = openforreading(path);
        if (!fd) return std::nullopt;
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) return std::nullopt;
        return readopened(fd, st);
    }

    std::optional<FileContents> readwithinfo(const QString& path) override {
        const Fd fd = openforreading(path);
        if (!fd) return std::nullopt;
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) return std::nullopt;
        return FileContents{infoof(st), readopened(fd, st)};
    }

    static FileInfo infoof(const struct stat& st) {
        FileInfo info;
        info.isdir = S_ISDIR(st.st_mode);
        info.isregular = S_ISREG(st.st_mode);
        info.ownerwritable = (st.st_mode & S_IWUSR) != 0;
        info.size = st.st_size;
        info.device = quint64(st.st_dev);
        info.inode = quint64(st.st_ino);
        info.mtimens = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        info.ctimens = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
        return info;
    }

    // Without blocking: a FIFO in place of a catalog file must not hang the
    // program; what turns out not to be a regular file is not read at all.
    static Fd openforreading(const QString& path) {
        return Fd(::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }

    // The whole of the file open at `fd`, which fstat described as `st`.
    static std::optional<QByteArray> readopened(const Fd& fd, const struct stat& st) {
        if (!S_ISREG(st.st_mode) || st.st_size > maxreadsize) return std::nullopt;
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype have = 0;
        for (;;) {
            if (have == bytes.size()) {
                // The size said; a file may still grow meanwhile. The end is
                // probed aside, so a file that did not grow is read into
                // exactly its size, with no larger buffer to copy into.
                char probe[4096];
                const ssize_t more = ::read(fd.get(), probe, sizeof probe);
                if (more < 0) {
                    if (errno == EINTR) continue;
                    return std::nullopt;
                }
                if (more == 0) break;
                if (have + more > maxreadsize) return std::nullopt;
                bytes.resize(std::min<qsizetype>(
                    maxreadsize, std::max<qsizetype>({have + more, have * 2, 65536})));
                std::memcpy(bytes.data() + have, probe, size_t(more));
                have += more;
                continue;
            }
            const ssize_t n = ::read(fd.get(), bytes.data() + have, size_t(bytes.size() - have));
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            if (n == 0) break;
            have += n;
        }
        bytes.truncate(have);
        return bytes;
    }

    bool holds(const QString& path, const QByteArray& bytes) override {
        const Fd fd(::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd) return false;
        struct stat st;
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != bytes.size())
            return false;
        // Pieces small enough to stay in the cache while they are compared.
        char piece[65536];
        qsizetype have = 0;
        for (;;) {
            const ssize_t n = ::read(fd.get(), piece, sizeof piece);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) return have == bytes.size();
            if (n > bytes.size() - have ||
                std::memcmp(piece, bytes.constData() + have, size_t(n)) != 0)
                return false; // the file grew, or differs
            have += n;
        }
    }

    std::vector<DirEntry> listdir(const QString& path) override {
        DIR* dir = ::opendir(native(path).constData());
        if (!dir) fail(errno);
        std::vector<DirEntry> entries;
        for (;;) {
            errno = 0; // readdir tells its end from its failure only by errno
            const dirent* e = ::readdir(dir);
            if (!e) break;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            DirEntry entry;
            entry.name = QFile::decodeName(name);
            if (e->d_type == DT_REG) {
                entry.isregular = true;
            } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat st;
                entry.isregular = ::fstatat(::dirfd(dir), name, &st, 0) == 0 && S_ISREG(st.st_mode);
            }
            entries.push_back(std::move(entry));
        }
        const int err = errno;
        ::closedir(dir);
        if (err != 0) fail(err);
        return entries;
    }

    bool exists(const QString& path) override { return lexists(path); }

    void writenew(const QString& path, const QByteArray& bytes, bool flush) override {
        refusereadonlydir(path);
        const QByteArray name = native(path);
        Fd fd(posix::createexclusive(name, O_WRONLY, 0666));
        if (!fd)
            raiseioerror(
                errno, iocode::pathnotfound, // the file itself cannot be missing, so a directory is
                parentof(path));
        preallocate(fd.get(), bytes.size());
        int err = 0;
        if (!writeall(fd.get(), bytes.constData(), bytes.size()) ||
            (flush && ::fsync(fd.get()) != 0))
            err = errno;
        const int closeerr = fd.close();
        if (err == 0) err = closeerr;
        if (err != 0) {
            ::unlink(name.constData());
            fail(err);
        }
    }

    void renamereplace(const QString& from, const QString& to) override {
        refusereadonlydir(from);
        refusereadonlydir(to);
        refusereadonlyfile(to);
        Fd replaced = holdlarge(to);
        const QByteArray src = native(from), dst = native(to);
        confirmsharelock(parentof(to)); // the lock still ours, or nothing is replaced
        if (posix::busyretried(to, [&] { return ::rename(src.constData(), dst.constData()); }) != 0)
            failrename(errno, from, to);
        // The replaced file is freed when its last holder lets go, which for
        // tens of megabytes takes milliseconds: a thread of ours lets go.
        if (replaced) later([fd = replaced.release()] { ::close(fd); });
    }

    // A large regular file at `path` held open, or nothing.
    static Fd holdlarge(const QString& path) {
        Fd fd(::open(native(path).constData(),
                     O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        struct stat st;
        if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < (1 << 20)))
            fd.close();
        return fd;
    }

    // EXDEV (another file system) comes out as 17, so a caller can copy instead.
    void renamenoreplace(const QString& from, const QString& to) override {
        refusereadonlydir(from);
        refusereadonlydir(to);
        const QByteArray src = native(from);
        const QByteArray dst = native(to);
        confirmsharelock(parentof(to));
        const int renamed = posix::busyretried(from, [&] {
            if (posix::lacks(posix::LacksRenameNoReplace)) return errno = EINVAL, -1;
            return ::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(),
                               RENAME_NOREPLACE);
        });
        if (renamed == 0) return;
        if (errno != EINVAL && errno != ENOSYS) failrename(errno, from, to);

        // The file system cannot refuse to replace by itself. A hard link
        // fails on an existing target, so link and unlink is still safe.
        const int linked = posix::lacks(posix::LacksHardLinks)
                               ? (errno = EPERM, -1)
                               : ::link(src.constData(), dst.constData());
        if (linked == 0) {
            if (posix::busyretried(from, [&] { return ::unlink(src.constData()); }) != 0) {
                const int err = errno;
                ::unlink(dst.constData());
                fail(err);
            }
            return;
        }
        if (errno == EEXIST) fail(EEXIST);
        if (errno != EPERM && errno != EOPNOTSUPP &&
            errno != ENOSYS) // EPERM: a directory, or no hard links here
            failrename(errno, from, to);
        // Nothing atomic is left: check, then rename. The caller's lock of
        // the target's directory keeps every writer of ours out meanwhile.
        if (exists(to)) fail(EEXIST);
        if (posix::busyretried(from, [&] { return ::rename(src.constData(), dst.constData()); }) !=
            0)
            failrename(errno, from, to);
    }

    void copynoreplace(const QString& from, const QString& to) override {
        const Fd in(::open(native(from).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!in) fail(errno, missingcode(from));
        struct stat st;
        if (::fstat(in.get(), &st) != 0) fail(errno);
        if (!S_ISREG(st.st_mode))
            fail(EACCES); // copying a directory is refused as Windows refuses it
        refusereadonlydir(to);
        const QByteArray dst = native(to);
        if (lexists(to))
            fail(EEXIST); // early, before the data; the name is taken without replacing

        // An unnamed file in the target directory gets its name only once it is
        // complete and on disk: a copy that fails or is killed leaves nothing.
        const QByteArray dir = native(parentof(to));
        Fd out(posix::lacks(posix::LacksTmpFile)
                   ? (errno = EOPNOTSUPP, -1)
                   : ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        // A large copy made for the user may be watched: its progress shown, and stopped.
        CopyWatch* watch = st.st_size > backgroundcopysize && onapplicationthread()
                               ? CopyWatch::current()
                               : nullptr;
        if (out) {
            const int err = serving(st.st_size, watch,
                                    [&] { return finishcopy(in, out, st, true, dst, dir, watch); });
            if (watch && watch->cancelled()) {
                if (err == 0) ::unlink(dst.constData()); // it was done just as it was stopped
                throw CopyCancelled();
            }
            if (err != 0) fail(err);
            return;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            raiseioerror(errno, iocode::pathnotfound, parentof(to));
        // Without unnamed files: a hidden temporary (created writable for us,
        // the source's bits set once the data is in), then the no-replace
        // step. A copy killed midway leaves only the temporary.
        const QString temporary = temporaryname(to);
        const QByteArray tmp = native(temporary);
        out = Fd(posix::createexclusive(tmp, O_WRONLY, 0600));
        if (!out) raiseioerror(errno, iocode::pathnotfound, parentof(to));
        const int err = serving(st.st_size, watch,
                                [&] { return finishcopy(in, out, st, false, tmp, dir, watch); });
        if (watch && watch->cancelled()) {
            ::unlink(tmp.constData());
            throw CopyCancelled();
        }
        if (err != 0) fail(err);
        try {
            renamenoreplace(temporary, to);
        } catch (...) {
            ::unlink(tmp.constData());
            throw;
        }
    }

    void removefile(const QString& path) override {
        refusereadonlyfile(path);
        refusereadonlydir(path);
        const QByteArray name = native(path);
        confirmsharelock(parentof(path));
        if (posix::busyretried(path, [&] { return ::unlink(name.constData()); }) != 0)
            fail(errno, missingcode(path));
    }

    void makedir(const QString& path) override {
        refusereadonlydir(path);
        if (::mkdir(native(path).constData(), 0777) != 0)
            raiseioerror(errno, iocode::pathnotfound, parentof(path));
    }

    void removedir(const QString& path) override {
        refusereadonlydir(path);
        const QByteArray name = native(path);
        auto remove = [&] {
            return posix::busyretried(path, [&] { return ::rmdir(name.constData()); });
        };
        // The lock this process holds on the directory made its lock
        // directory inside: it goes first, the flock still orders our writers.
        confirmsharelock(parentof(path));
        confirmsharelock(path);
        if (remove() != 0 && (errno != ENOTEMPTY || !dropsharelock(path) || remove() != 0))
            fail(errno, missingcode(path));
    }

    std::unique_ptr<DirLock> lockdir(const QString& dir) override {
        const QByteArray name = native(dir);
        QElapsedTimer waited;
        waited.start();
        Fd fd(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A file server's glitch of a moment (EIO while another workstation
        // removes its lock there) is waited out like a held lock.
        while (!fd && (errno == EIO || errno == EBUSY) && waited.elapsed() < locktimeout()) {
            pause(20);
            fd = Fd(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        if (!fd) fail(errno, iocode::pathnotfound);
        while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) fail(errno);
            // A holder that never lets go (stuck, or a lost network lock) must
            // not freeze the window: wait a while, then give up.
            if (waited.elapsed() >= locktimeout()) fail(EWOULDBLOCK);
            pause(10);
        }
        // The directory may have been removed (or replaced) while we waited:
        // the lock counts only when it is still the one at that path.
        struct stat held, now;
        if (::fstat(fd.get(), &held) != 0 || ::stat(name.constData(), &now) != 0 ||
            held.st_dev != now.st_dev || held.st_ino != now.st_ino)
            fail(ENOENT, iocode::pathnotfound);
        auto share = ShareLock::take(dir, std::max<qint64>(0, locktimeout() - waited.elapsed()));
        return std::make_unique<PosixDirLock>(std::move(fd), std::move(share));
    }

    std::optional<UnsafeMount> unsafemount(const QString& dir) override {
        return posix::unsafemount(dir);
    }

    bool maywrite(const QString& path) override {
        const QByteArray name = native(path);
        struct stat st;
        if (::stat(name.constData(), &st) != 0 || (st.st_mode & S_IWUSR) == 0) return false;
        return ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0;
    }

    QString linktarget(const QString& path) override {
        QString current = path;
        for (int hops = 0; hops < 40; ++hops) {
            const QByteArray name = native(current);
            struct stat st;
            if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
            char buffer[PATH_MAX];
            const ssize_t n = ::readlink(name.constData(), buffer, sizeof buffer);
            if (n < 0) fail(errno);
            if (size_t(n) == sizeof buffer) fail(ENAMETOOLONG);
            const QString target = QFile::decodeName(QByteArray(buffer, qsizetype(n)));
            current = target.startsWith(QLatin1Char('/'))
                          ? target
                          : parentof(current) + QLatin1Char('/') + target;
        }
        fail(ELOOP);
    }

    std::optional<unsigned> modebits(const QString& path) override {
        struct stat st;
        if (::stat(native(path).constData(), &st) != 0) return std::nullopt;
        return unsigned(st.st_mode & 07777);
    }

    void setmodebits(const QString& path, unsigned mode) override {
        if (::chmod(native(path).constData(), mode_t(mode)) != 0) fail(errno);
    }

    void removequietly(const QString& path) noexcept override {
        const QByteArray name = native(path);
        if (::unlink(name.constData()) != 0 && errno == EISDIR) (void)::rmdir(name.constData());
    }

  private:
    // A refusal of permission names the directory the rename would change.
    [[noreturn]] static void failrename(int err, const QString& from, const QString& to) {
        raiseioerror(err, lexists(from) ? iocode::pathnotfound : missingcode(from), parentof(to));
    }

    // Copies the data, mode and times, flushes them, names an unnamed file
    // `dst` and flushes the directory: 0 when all is done, errno otherwise,
    // with nothing left at `dst`.
    static int finishcopy(const Fd& in, Fd& out, const struct stat& st, bool unnamed,
                          const QByteArray& dst, const QByteArray& dir, CopyWatch* watch) {
        int err = copybytes(in.get(), out.get(), st.st_size, watch);
        if (err == 0) err = unchangedsince(in.get(), st);
        if (err == 0 && ::fchmod(out.get(), st.st_mode & 07777) != 0) err = errno;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (err == 0 && ::futimens(out.get(), times) != 0) err = errno;
        if (err == 0 && ::fsync(out.get()) != 0) err = errno;
        if (err == 0 && watch && watch->cancelled()) err = ECANCELED; // not named after all
        bool named = !unnamed; // whether `dst` is ours to remove on failure
        if (err == 0 && unnamed)
            named = (err = confirmed(dir)) == 0 && (err = givename(out.get(), dst)) == 0;
        const int closeerr = out.close();
        if (err == 0) err = closeerr;
        if (err != 0) {
            if (named) ::unlink(dst.constData());
            return err;
        }
        // The new name is on disk before anyone records it.
        const Fd d(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (d) ::fsync(d.get());
        return 0;
    }

    // 0 when the file open at `in` still has the size and last-write time
    // `was` gave before its bytes were copied. A source written to meanwhile
    // would give a torn copy: refused as a file in use (EBUSY), as Windows
    // refuses to copy a file another program has open for writing.
    static int unchangedsince(int in, const struct stat& was) {
        struct stat now;
        if (::fstat(in, &now) != 0) return errno;
        const bool same = now.st_size == was.st_size && now.st_mtim.tv_sec == was.st_mtim.tv_sec &&
                          now.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
        return same ? 0 : EBUSY;
    }

    // Runs `work` (which returns an errno) for a file of `size` bytes. A large
    // one runs on a worker thread while the application's thread goes on
    // serving events other than user input, so the window keeps painting and
    // the user cannot start anything else meanwhile.
    // A watch hears how far the copy is, and its cancel button needs the
    // user's input, which then comes through.
    template <class Work> static int serving(qint64 size, CopyWatch* watch, Work work) {
        if (size <= backgroundcopysize || !onapplicationthread()) return work();
        std::atomic<int> result{0};
        std::atomic<bool> finished{false};
        QTimer progress;
        if (watch) {
            watch->restart();
            watch->report(size);
            QObject::connect(&progress, &QTimer::timeout, [watch, size] { watch->report(size); });
            progress.start(40);
        }
        std::thread worker([&] {
            result = work();
            finished = true;
        });
        do // at least once: what was posted before the copy is served
            pause(5, watch != nullptr);
        while (!finished);
        worker.join();
        if (watch) watch->report(size); // the end; a cancel now still takes the copy back
        return result;
    }

    // The kernel's own copy where it can (no round trip through user memory),
    // read and write where it cannot. Both descriptors are at offset 0.
    // A watched copy goes in smaller pieces, reports each and stops between
    // two when asked (ECANCELED).
    static int copybytes(int in, int out, qint64 size, CopyWatch* watch) {
        // In pieces, each handed to the disk as soon as it is copied, so the
        // flush at the end has little left to wait for.
        const size_t piece = watch ? size_t(8) << 20 : size_t(64) << 20;
        qint64 copied = 0;
        for (;;) {
            if (watch && watch->cancelled()) return ECANCELED;
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, piece, 0);
            if (n > 0) {
                ::sync_file_range(out, copied, n, SYNC_FILE_RANGE_WRITE);
                copied += n;
                if (watch) watch->copied(n);
                refreshsharelocks();
                continue;
            }
            if (n == 0) {
                // Some file systems report no size and copy nothing in the kernel.
                if (copied > 0 || size > 0) return 0;
                break;
            }
            if (errno == EINTR) continue;
            const bool unsupported = errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                                     errno == EINVAL || errno == EBADF;
            if (!unsupported || copied > 0) return errno;
            break;
        }
        std::vector<char> buffer(size_t(1) << 20);
        for (;;) {
            if (watch && watch->cancelled()) return ECANCELED;
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) return 0;
            if (!writeall(out, buffer.data(), n)) return errno;
            ::sync_file_range(out, copied, n, SYNC_FILE_RANGE_WRITE);
            copied += n;
            if (watch) watch->copied(n);
            if (copied % (qint64(64) << 20) < n) refreshsharelocks();
        }
    }

    // confirmsharelock() for a step on a worker thread: 0, or the errno.
    static int confirmed(const QByteArray& dir) {
        try {
            confirmsharelock(QFile::decodeName(dir));
            return 0;
        } catch (const IOError&) {
            return EWOULDBLOCK;
        }
    }

    // Links the finished unnamed file at `dst`; fails with EEXIST rather than replace.
    static int givename(int fd, const QByteArray& dst) {
        if (::linkat(fd, "", AT_FDCWD, dst.constData(), AT_EMPTY_PATH) == 0) return 0;
        if (errno == EEXIST) return errno;
        // Without the capability that AT_EMPTY_PATH needs, through /proc.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, dst.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        return errno;
    }
};

} // namespace

namespace posix {

FileOps& realfileops() {
    static PosixFileOps ops;
    return ops;
}

std::optional<LinkStatus> linkstatus(const QString& path) {
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0) return std::nullopt;
    LinkStatus status;
    status.islink = S_ISLNK(st.st_mode);
    status.isdir = S_ISDIR(st.st_mode);
    status.sticky = (st.st_mode & S_ISVTX) != 0;
    status.owner = unsigned(st.st_uid);
    return status;
}

unsigned userid() {
    return unsigned(::getuid());
}

QByteArray readsmall(const QString& path) {
    QByteArray out;
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[16384];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && out.size() < (qsizetype(1) << 24))
        out.append(buffer, qsizetype(n));
    ::close(fd);
    return out;
}

} // namespace posix

} // namespace platform
