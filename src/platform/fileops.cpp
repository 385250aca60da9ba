#include "platform/fileops.h"

#include "platform/errors.h"
#include "platform/paths.h"

#include <QFile>

#include <atomic>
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
    explicit PosixDirLock(int fd) : m_fd(fd) {}
    ~PosixDirLock() override {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    PosixDirLock(const PosixDirLock&) = delete;
    PosixDirLock& operator=(const PosixDirLock&) = delete;

  private:
    int m_fd;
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
        const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        struct stat st;
        QByteArray bytes;
        if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(qsizetype(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                ::close(fd);
                return std::nullopt;
            }
            if (n == 0) break;
            bytes.append(buffer, qsizetype(n));
        }
        ::close(fd);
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
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) fail(errno, 3); // the file itself cannot be missing, so a directory is
        if (!writeall(fd, bytes.constData(), bytes.size()) || (flush && ::fsync(fd) != 0)) {
            const int err = errno;
            ::close(fd);
            ::unlink(name.constData());
            fail(err);
        }
        if (::close(fd) != 0) {
            const int err = errno;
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
        const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0) fail(errno, missingcode(from));
        struct stat st;
        const bool statted = ::fstat(in, &st) == 0;
        if (!statted || !S_ISREG(st.st_mode)) {
            // Copying a directory is refused as Windows refuses it.
            const int err = statted ? EACCES : errno;
            ::close(in);
            fail(err);
        }
        try {
            refusereadonlydir(to);
        } catch (...) {
            ::close(in);
            throw;
        }
        const QByteArray dst = native(to);
        const mode_t mode = st.st_mode & 07777;
        // Created writable for us; the source's bits are set once the data is in.
        const int out = ::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            const int err = errno;
            ::close(in);
            fail(err, 3);
        }
        const int err = copydata(in, out, st, mode);
        ::close(in);
        if (::close(out) != 0 && err == 0) {
            const int closeerr = errno;
            ::unlink(dst.constData());
            fail(closeerr);
        }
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
        const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail(errno, 3);
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            fail(err);
        }
        return std::make_unique<PosixDirLock>(fd);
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

PosixFileOps& realops() {
    static PosixFileOps ops;
    return ops;
}

std::atomic<FileOps*> installed{nullptr};

std::atomic<unsigned> temporarycounter{0};

} // namespace

FileOps& fileops() {
    FileOps* ops = installed.load();
    return ops ? *ops : realops();
}

void setfileops(FileOps* ops) {
    installed.store(ops);
}

QString temporaryname(const QString& path) {
    return dirpart(path) + QLatin1Char('.') + namepart(path) +
           QStringLiteral(".tmp-%1-%2").arg(qint64(::getpid())).arg(++temporarycounter);
}

void writeatomic(const QString& path, const QByteArray& bytes, bool flush) {
    FileOps& ops = fileops();
    const QString temporary = temporaryname(path);
    ops.writenew(temporary, bytes, flush);
    const QByteArray tmpname = native(temporary);
    try {
        // A replaced file keeps its permissions (the temporary got the umask's).
        struct stat st;
        if (::stat(native(path).constData(), &st) == 0)
            ::chmod(tmpname.constData(), st.st_mode & 07777);
        ops.renamereplace(temporary, path);
    } catch (...) {
        // Directly, not through ops: the cleanup must not be refused or counted.
        ::unlink(tmpname.constData());
        throw;
    }
}

// FailingFileOps

struct FailingFileOps::Rule {
    Op op;
    int err;
    QString pathpart;
};

FailingFileOps::FailingFileOps(FileOps& inner) : m_inner(inner), m_rules(new std::vector<Rule>) {}

FailingFileOps::~FailingFileOps() {
    delete m_rules;
}

void FailingFileOps::fail(Op op, int err, const QString& pathpart) {
    m_rules->push_back({op, err, pathpart});
}

void FailingFileOps::clear() {
    m_rules->clear();
}

int FailingFileOps::calls(Op op) const {
    return m_calls[int(op)];
}

bool FailingFileOps::matches(Op op, const QString& path, const QString& other, int* err) {
    ++m_calls[int(op)];
    for (const Rule& rule : *m_rules) {
        if (rule.op != op) continue;
        if (rule.pathpart.isEmpty() || path.contains(rule.pathpart) ||
            (!other.isEmpty() && other.contains(rule.pathpart))) {
            *err = rule.err;
            return true;
        }
    }
    return false;
}

void FailingFileOps::check(Op op, const QString& path, const QString& other) {
    int err = 0;
    if (matches(op, path, other, &err)) raiseioerror(err);
}

std::optional<FileInfo> FailingFileOps::stat(const QString& path) {
    int err = 0;
    if (matches(Op::Stat, path, {}, &err)) return std::nullopt;
    return m_inner.stat(path);
}

std::optional<QByteArray> FailingFileOps::readall(const QString& path) {
    int err = 0;
    if (matches(Op::ReadAll, path, {}, &err)) return std::nullopt;
    return m_inner.readall(path);
}

std::vector<DirEntry> FailingFileOps::listdir(const QString& path) {
    check(Op::ListDir, path);
    return m_inner.listdir(path);
}

void FailingFileOps::writenew(const QString& path, const QByteArray& bytes, bool flush) {
    check(Op::WriteNew, path);
    m_inner.writenew(path, bytes, flush);
}

void FailingFileOps::renamereplace(const QString& from, const QString& to) {
    check(Op::RenameReplace, from, to);
    m_inner.renamereplace(from, to);
}

void FailingFileOps::renamenoreplace(const QString& from, const QString& to) {
    check(Op::RenameNoReplace, from, to);
    m_inner.renamenoreplace(from, to);
}

void FailingFileOps::copynoreplace(const QString& from, const QString& to) {
    check(Op::CopyNoReplace, from, to);
    m_inner.copynoreplace(from, to);
}

void FailingFileOps::removefile(const QString& path) {
    check(Op::RemoveFile, path);
    m_inner.removefile(path);
}

void FailingFileOps::makedir(const QString& path) {
    check(Op::MakeDir, path);
    m_inner.makedir(path);
}

void FailingFileOps::removedir(const QString& path) {
    check(Op::RemoveDir, path);
    m_inner.removedir(path);
}

std::unique_ptr<DirLock> FailingFileOps::lockdir(const QString& dir) {
    check(Op::LockDir, dir);
    return m_inner.lockdir(dir);
}

// ScopedFailingFileOps

ScopedFailingFileOps::ScopedFailingFileOps() : m_ops(fileops()), m_previous(installed.load()) {
    setfileops(&m_ops);
}

ScopedFailingFileOps::~ScopedFailingFileOps() {
    setfileops(m_previous);
}

} // namespace platform
