// The file services on POSIX: the only file of the file layer that includes OS headers.
#include "platform/fileops_posix.h"

#include "platform/errors.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

[[noreturn]] void fail(int err, int enoentcode = 2) {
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

bool exists(const QString& path) {
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

// A missing file is "File not found"; a missing directory on the way to it
// is "Path not found", as the user would be told on Windows.
int missingcode(const QString& path) {
    return exists(parentof(path)) ? 2 : 3;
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

class PosixDirLock : public DirLock {
  public:
    explicit PosixDirLock(Fd fd) : m_fd(std::move(fd)) {}
    ~PosixDirLock() override { ::flock(m_fd.get(), LOCK_UN); }

  private:
    Fd m_fd;
};

class PosixFileOps : public FileOps {
  public:
    std::optional<FileInfo> stat(const QString& path) override {
        struct stat st;
        if (::stat(native(path).constData(), &st) != 0) return std::nullopt;
        FileInfo info;
        info.isdir = S_ISDIR(st.st_mode);
        info.isregular = S_ISREG(st.st_mode);
        info.ownerwritable = (st.st_mode & S_IWUSR) != 0;
        info.size = st.st_size;
        info.lastwrite = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
        return info;
    }

    std::optional<QByteArray> readall(const QString& path) override {
        const Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
        if (!fd) return std::nullopt;
        struct stat st;
        QByteArray bytes;
        if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) bytes.reserve(qsizetype(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            if (n == 0) break;
            bytes.append(buffer, qsizetype(n));
        }
        return bytes;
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

    void writenew(const QString& path, const QByteArray& bytes, bool flush) override {
        refusereadonlydir(path);
        const QByteArray name = native(path);
        Fd fd(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd) fail(errno, 3); // the file itself cannot be missing, so a directory is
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
        if (::rename(native(from).constData(), native(to).constData()) != 0)
            failrename(errno, from);
    }

    // EXDEV (another file system) comes out as 17, so a caller can copy instead.
    void renamenoreplace(const QString& from, const QString& to) override {
        refusereadonlydir(from);
        refusereadonlydir(to);
        const QByteArray src = native(from);
        const QByteArray dst = native(to);
        if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) ==
            0)
            return;
        if (errno != EINVAL && errno != ENOSYS) failrename(errno, from);

        // The file system cannot refuse to replace by itself. A hard link
        // fails on an existing target, so link and unlink is still safe.
        if (::link(src.constData(), dst.constData()) == 0) {
            if (::unlink(src.constData()) != 0) {
                const int err = errno;
                ::unlink(dst.constData());
                fail(err);
            }
            return;
        }
        if (errno != EPERM && errno != EOPNOTSUPP) // EPERM: a directory, or no hard links here
            failrename(errno, from);
        // Nothing atomic is left: check, then rename (a narrow race is accepted).
        if (exists(to)) fail(EEXIST);
        if (::rename(src.constData(), dst.constData()) != 0) failrename(errno, from);
    }

    void copynoreplace(const QString& from, const QString& to) override {
        const Fd in(::open(native(from).constData(), O_RDONLY | O_CLOEXEC));
        if (!in) fail(errno, missingcode(from));
        struct stat st;
        if (::fstat(in.get(), &st) != 0) fail(errno);
        if (!S_ISREG(st.st_mode))
            fail(EACCES); // copying a directory is refused as Windows refuses it
        refusereadonlydir(to);
        const QByteArray dst = native(to);
        // Created writable for us; the source's bits are set once the data is in.
        Fd out(::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!out) fail(errno, 3);
        int err = copydata(in.get(), out.get(), st, st.st_mode & 07777);
        const int closeerr = out.close();
        if (err == 0) err = closeerr;
        if (err != 0) {
            ::unlink(dst.constData());
            fail(err);
        }
    }

    void removefile(const QString& path) override {
        refusereadonlyfile(path);
        refusereadonlydir(path);
        if (::unlink(native(path).constData()) != 0) fail(errno, missingcode(path));
    }

    void makedir(const QString& path) override {
        refusereadonlydir(path);
        if (::mkdir(native(path).constData(), 0777) != 0) fail(errno, 3);
    }

    void removedir(const QString& path) override {
        refusereadonlydir(path);
        if (::rmdir(native(path).constData()) != 0) fail(errno, missingcode(path));
    }

    std::unique_ptr<DirLock> lockdir(const QString& dir) override {
        Fd fd(::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) fail(errno, 3);
        while (::flock(fd.get(), LOCK_EX) != 0)
            if (errno != EINTR) fail(errno);
        return std::make_unique<PosixDirLock>(std::move(fd));
    }

  private:
    [[noreturn]] static void failrename(int err, const QString& from) {
        fail(err, exists(from) ? 3 : missingcode(from));
    }

    // 0 when the data, the mode and the times are all in place; errno otherwise.
    static int copydata(int in, int out, const struct stat& st, mode_t mode) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) break;
            if (!writeall(out, buffer, n)) return errno;
        }
        if (::fchmod(out, mode) != 0) return errno;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out, times) != 0) return errno;
        return 0;
    }
};

} // namespace

namespace posix {

FileOps& realfileops() {
    static PosixFileOps ops;
    return ops;
}

std::optional<unsigned> modebits(const QString& path) {
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0) return std::nullopt;
    return unsigned(st.st_mode & 07777);
}

void setmodebits(const QString& path, unsigned mode) noexcept {
    (void)::chmod(native(path).constData(), mode_t(mode));
}

void unlinkquietly(const QString& path) noexcept {
    (void)::unlink(native(path).constData());
}

} // namespace posix

} // namespace platform
