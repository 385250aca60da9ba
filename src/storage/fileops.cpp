// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/fileops.h"

#include "platform/errors.h"
#include "platform/parallel.h"
#include "storage/dirlocks.h"
#include "storage/fileops_posix.h"
#include "storage/paths.h"
#include "storage/sharelock.h"
#include "storage/smbclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <numeric>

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

QString unsafemountwarning(const UnsafeMount& mount) {
    return QStringLiteral("Запис у %1 (%2) вимкнено: %3 змонтовано без параметра %4, і його кеш "
                          "може повернути старий вміст файлу, тож зміни інших робочих місць "
                          "загубилися б. Змонтуйте цей диск знову з -o %4; переглядати каталог "
                          "можна й так.")
        .arg(mount.point, mount.source, mount.client, mount.option);
}

QString unsafemountrefusal(const QString& dir, const UnsafeMount& mount) {
    return QStringLiteral("Запис у %1 вимкнено: %2 змонтовано без параметра %3.")
        .arg(dir, mount.point, mount.option);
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

namespace {

// Each path to the services that reach it: smb:// to the built-in client,
// everything else to the kernel. A step between the two is a copy.
class RoutingFileOps : public FileOps {
  public:
    static FileOps& of(const QString& path) {
        return issmbpath(path) ? smbfileops() : posix::realfileops();
    }
    static bool apart(const QString& a, const QString& b) { return issmbpath(a) != issmbpath(b); }

    std::optional<FileInfo> stat(const QString& path) override { return of(path).stat(path); }
    std::optional<QByteArray> readall(const QString& path) override {
        return of(path).readall(path);
    }
    std::optional<FileContents> readwithinfo(const QString& path) override {
        return of(path).readwithinfo(path);
    }
    bool holds(const QString& path, const QByteArray& bytes) override {
        return of(path).holds(path, bytes);
    }
    std::vector<DirEntry> listdir(const QString& path) override { return of(path).listdir(path); }
    bool exists(const QString& path) override { return of(path).exists(path); }
    bool concurrent() const override { return true; }
    bool onfileserver(const QString& path) override {
        return issmbpath(path) || of(path).onfileserver(path);
    }
    void writenew(const QString& path, const QByteArray& bytes, bool flush) override {
        of(path).writenew(path, bytes, flush);
    }
    void renamereplace(const QString& from, const QString& to) override {
        if (apart(from, to)) raiseioerror(EXDEV);
        of(from).renamereplace(from, to);
    }
    void renamenoreplace(const QString& from, const QString& to) override {
        if (apart(from, to)) raiseioerror(EXDEV);
        of(from).renamenoreplace(from, to);
    }
    void copynoreplace(const QString& from, const QString& to) override {
        if (!apart(from, to)) return of(from).copynoreplace(from, to);
        // To or from a share of the built-in client: read here, written there
        // to a hidden temporary that is then named without replacing.
        const auto source = of(from).readwithinfo(from);
        if (!source) raiseioerror(ENOENT);
        if (!source->info.isregular) raiseioerror(EACCES);
        if (!source->bytes) raiseioerror(EIO);
        FileOps& target = of(to);
        if (target.exists(to)) raiseioerror(EEXIST);
        const QString temporary = temporaryname(to);
        target.writenew(temporary, *source->bytes, true);
        try {
            if (const auto mode = of(from).modebits(from)) target.setmodebits(temporary, *mode);
            target.renamenoreplace(temporary, to);
        } catch (...) {
            target.removequietly(temporary);
            throw;
        }
    }
    void removefile(const QString& path) override { of(path).removefile(path); }
    void makedir(const QString& path) override { of(path).makedir(path); }
    void removedir(const QString& path) override { of(path).removedir(path); }
    std::unique_ptr<DirLock> lockdir(const QString& dir) override { return of(dir).lockdir(dir); }
    std::optional<UnsafeMount> unsafemount(const QString& dir) override {
        return of(dir).unsafemount(dir);
    }
    bool maywrite(const QString& path) override { return of(path).maywrite(path); }
    QString linktarget(const QString& path) override { return of(path).linktarget(path); }
    std::optional<unsigned> modebits(const QString& path) override {
        return of(path).modebits(path);
    }
    void setmodebits(const QString& path, unsigned mode) override {
        of(path).setmodebits(path, mode);
    }
    void removequietly(const QString& path) noexcept override { of(path).removequietly(path); }
};

} // namespace

FileOps& routedfileops() {
    static RoutingFileOps routing;
    return routing;
}

FileOps& fileops() {
    FileOps* ops = installed.load();
    return ops ? *ops : routedfileops();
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

namespace {

// The forms of our temporaries: host tag, pid and random digits; random
// digits alone; an older version's pid and counter.
const QRegularExpression& temporarypattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "^\\..+\\.tmp-(?:([0-9a-f]{8})-([0-9]+)-[0-9a-f]{16}|[0-9a-f]{16}|[0-9]+-[0-9]+)$"));
    return pattern;
}

const QRegularExpression& probepattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^\\.foldarium-lock-clock-([0-9a-f]{8})-([0-9]+)-[0-9a-f]{16}$"));
    return pattern;
}

} // namespace

QString temporaryname(const QString& path) {
    // The host and the process tell the clean-up whose it is; the random
    // digits keep a reused process id from repeating a leftover's name.
    const quint64 random = QRandomGenerator::system()->generate64();
    return dirpart(path) + QLatin1Char('.') + namepart(path) + QStringLiteral(".tmp-") + hosttag() +
           QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()) +
           QLatin1Char('-') + QStringLiteral("%1").arg(random, 16, 16, QLatin1Char('0'));
}

bool isourtemporary(const QString& name) {
    return temporarypattern().match(name).hasMatch();
}

void removeleftovers(const QString& dir) {
    std::vector<DirEntry> entries;
    try {
        entries = fileops().listdir(dir);
    } catch (const Error&) {
        return; // the write that follows reports what is wrong with the directory
    }
    const QString prefix = withseparator(dir);
    std::optional<qint64> now; // the server's time, asked for once
    bool asked = false;
    const qint64 self = QCoreApplication::applicationPid();
    for (const DirEntry& e : entries) {
        const bool probe = !e.isregular && isclockprobe(e.name);
        // A lock directory renamed aside by a breaker or a release is dead;
        // one still there was left by a process killed at removing it. A
        // ticket is a waiting writer's, which goes by its own rules (see sharelock.h).
        if (!e.isregular && issharelock(e.name) && !probe &&
            e.name != QLatin1String(sharelockname) &&
            !e.name.startsWith(QLatin1String(shareturnname))) {
            if (issmbpath(dir))
                removesmblockaside(prefix + e.name);
            else
                removesharelockaside(prefix + e.name);
            continue;
        }
        if (!e.isregular && !probe) continue;
        // A clock probe carries the host tag and pid as a temporary does.
        const QRegularExpressionMatch m =
            probe ? probepattern().match(e.name) : temporarypattern().match(e.name);
        if (!m.hasMatch()) continue;
        // A process of this host that has ended left it.
        if (m.captured(1) == hosttag()) {
            const qint64 pid = m.captured(2).toLongLong();
            if (pid != self && !processalive(pid)) {
                fileops().removequietly(prefix + e.name);
                continue;
            }
        }
        // Another workstation's may be a write in progress: only one that
        // has not changed for the stale limit by the server's clock is left over.
        if (!asked) {
            now = sharelocktime(dir);
            if (!now) now = issmbpath(dir) ? smbservernow(dir) : servernow(dir);
            asked = true;
        }
        const auto info = fileops().stat(prefix + e.name);
        if (now && info && *now - info->mtimens >= qint64(stalelimit()) * 1'000'000)
            fileops().removequietly(prefix + e.name);
    }
}

bool mayunsettle(const QString& path) {
    const QString dir = dirpart(path);
    const QString d = dir.isEmpty() ? QStringLiteral(".") : dir;
    const auto info = fileops().stat(d);
    return info && info->isdir && (issmbpath(d) || posix::onfileserver(d));
}

namespace {

// About 200 ms in all between the first look and the last.
constexpr int settlepauses[] = {10, 20, 40, 60, 70};

// Reads with `read` until it gives something, while the file is missing but
// `known`, or there but refused (open on another workstation) for up to
// `busyms`; each read is the file's whole answer.
template <class Read>
auto readuntilsettled(const QString& path, bool known, qint64 busyms, Read read)
    -> decltype(read()) {
    auto result = read();
    QElapsedTimer waited;
    int missing = 0, busy = 10; // pauses so far for a missing file; the next for a busy one
    while (!result) {
        const auto info = fileops().stat(path);
        if (info && !info->isregular) break;
        int ms = 0;
        if (!info) {
            if (!known || missing == int(std::size(settlepauses))) break; // missing as before
            ms = settlepauses[missing++];
        } else {
            if (!waited.isValid()) waited.start();
            if (waited.elapsed() >= busyms) break;
            ms = std::exchange(busy, std::min(busy * 2, 250));
        }
        if (!mayunsettle(path)) break;
        pause(ms);
        result = read();
    }
    return result;
}

} // namespace

std::optional<QByteArray> readsettled(const QString& path, bool known) {
    // Tried as long as a rename is.
    return readuntilsettled(path, known, posix::busytimeout(),
                            [&] { return fileops().readall(path); });
}

std::optional<FileContents> readwithinfosettled(const QString& path, bool known) {
    // Not known to be there: one question, the caller asks the directory next.
    if (!known) return fileops().readwithinfo(path);
    // A load asks thousands of files: a busy one waits no longer than a missing one.
    constexpr qint64 briefly = std::accumulate(std::begin(settlepauses), std::end(settlepauses), 0);
    return readuntilsettled(path, true, briefly, [&] { return fileops().readwithinfo(path); });
}

std::optional<FileInfo> statsettled(const QString& path, bool known) {
    auto info = fileops().stat(path);
    for (const int ms : settlepauses) {
        if (info || !known || !mayunsettle(path)) break;
        pause(ms);
        info = fileops().stat(path);
    }
    return info;
}

std::unique_ptr<DirLock> lockforwrite(const std::function<QString()>& path, QString& file,
                                      LockFor what) {
    FileOps& ops = fileops();
    // A link or a letter-case twin can change while we wait for the lock;
    // the lock counts only for the directory that still holds the file then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString target = ops.linktarget(path());
        const QString dir = dirpart(target);
        // Re-entrant: inside an operation that holds this lock already, a share of it.
        auto lock = lockdirreentrant(dir.isEmpty() ? QStringLiteral(".") : dir, what);
        if (ops.linktarget(path()) != target) continue;
        // A client of a file server may still hold the size of the file
        // before another workstation's write: read it now as the server has it.
        if (!issmbpath(target)) posix::freshen(target);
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
    const auto lock = lockforwrite([&] { return path; }, file, LockFor::Overwrite);
    writeatomic(file, bytes, flush);
}

} // namespace platform
