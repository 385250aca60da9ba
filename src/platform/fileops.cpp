#include "platform/fileops.h"

#include "platform/dirlocks.h"
#include "platform/errors.h"
#include "platform/fileops_posix.h"
#include "platform/paths.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<FileOps*> installed{nullptr};
std::atomic<int> lockwait{5000};

QString withseparator(const QString& dir) {
    return dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

} // namespace

QDateTime FileInfo::lastwrite() const {
    constexpr qint64 second = 1'000'000'000;
    const qint64 seconds = mtimens / second - (mtimens % second < 0 ? 1 : 0);
    return QDateTime::fromSecsSinceEpoch(seconds);
}

bool FileOps::holds(const QString& path, const QByteArray& bytes) {
    const std::optional<QByteArray> read = readall(path);
    return read && *read == bytes;
}

std::optional<FileContents> FileOps::readwithinfo(const QString& path) {
    std::optional<FileInfo> info = stat(path);
    if (!info) return std::nullopt;
    FileContents contents{*info, {}};
    if (info->isregular && info->size <= maxreadsize) contents.bytes = readall(path);
    return contents;
}

FileOps& fileops() {
    FileOps* ops = installed.load();
    return ops ? *ops : posix::realfileops();
}

FileOps* setfileops(FileOps* ops) {
    return installed.exchange(ops);
}

int locktimeout() {
    return lockwait.load();
}

void setlocktimeout(int milliseconds) {
    lockwait.store(milliseconds);
}

QString temporaryname(const QString& path) {
    // From the system's source: a reused process id or a restarted counter
    // cannot repeat the name of a temporary that an interrupted write left.
    const quint64 random = QRandomGenerator::system()->generate64();
    return dirpart(path) + QLatin1Char('.') + namepart(path) + QStringLiteral(".tmp-") +
           QStringLiteral("%1").arg(random, 16, 16, QLatin1Char('0'));
}

bool isourtemporary(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.tmp-(?:[0-9a-f]{16}|[0-9]+-[0-9]+)$"));
    return pattern.match(name).hasMatch();
}

void removeleftovers(const QString& dir) {
    std::vector<DirEntry> entries;
    try {
        entries = fileops().listdir(dir);
    } catch (const Error&) {
        return; // the write that follows reports what is wrong with the directory
    }
    const QString prefix = withseparator(dir);
    for (const DirEntry& e : entries)
        if (e.isregular && isourtemporary(e.name)) fileops().removequietly(prefix + e.name);
}

std::unique_ptr<DirLock> lockforwrite(const std::function<QString()>& path, QString& file) {
    FileOps& ops = fileops();
    // A link or a letter-case twin can change while we wait for the lock;
    // the lock counts only for the directory that still holds the file then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString target = ops.linktarget(path());
        const QString dir = dirpart(target);
        // Re-entrant: inside an operation that holds this lock already, a share of it.
        auto lock = lockdirreentrant(dir.isEmpty() ? QStringLiteral(".") : dir);
        if (ops.linktarget(path()) != target) continue;
        removeleftovers(dir.isEmpty() ? QStringLiteral(".") : dir);
        file = target;
        return lock;
    }
    raiseioerror(EBUSY);
}

void writeatomic(const QString& path, const QByteArray& bytes, bool flush) {
    FileOps& ops = fileops();
    const QString file = ops.linktarget(path);
    if (const auto info = ops.stat(file))
        if (!info->isregular || !ops.maywrite(file)) raiseioerror(EACCES);

    QString temporary;
    for (int attempt = 1;; ++attempt) {
        temporary = temporaryname(file);
        try {
            ops.writenew(temporary, bytes, flush);
            break;
        } catch (const IOError& e) {
            if (e.code() != iocode::alreadyexists || attempt == 8) throw;
        }
    }
    try {
        // A replaced file keeps its permissions (the temporary got the umask's).
        if (const auto mode = ops.modebits(file)) ops.setmodebits(temporary, *mode);
        ops.renamereplace(temporary, file);
    } catch (...) {
        ops.removequietly(temporary);
        throw;
    }
}

void writelocked(const QString& path, const QByteArray& bytes, bool flush) {
    QString file;
    const auto lock = lockforwrite([&] { return path; }, file);
    writeatomic(file, bytes, flush);
}

} // namespace platform
