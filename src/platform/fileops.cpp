#include "platform/fileops.h"

#include "platform/fileops_posix.h"
#include "platform/paths.h"

#include <QCoreApplication>

#include <atomic>

namespace platform {

namespace {

std::atomic<FileOps*> installed{nullptr};

std::atomic<unsigned> temporarycounter{0};

} // namespace

FileOps& fileops() {
    FileOps* ops = installed.load();
    return ops ? *ops : posix::realfileops();
}

FileOps* setfileops(FileOps* ops) {
    return installed.exchange(ops);
}

QString temporaryname(const QString& path) {
    return dirpart(path) + QLatin1Char('.') + namepart(path) +
           QStringLiteral(".tmp-%1-%2")
               .arg(QCoreApplication::applicationPid())
               .arg(++temporarycounter);
}

void writeatomic(const QString& path, const QByteArray& bytes, bool flush) {
    FileOps& ops = fileops();
    const QString temporary = temporaryname(path);
    ops.writenew(temporary, bytes, flush);
    try {
        // A replaced file keeps its permissions (the temporary got the umask's).
        if (const auto mode = posix::modebits(path)) posix::setmodebits(temporary, *mode);
        ops.renamereplace(temporary, path);
    } catch (...) {
        // Directly, not through ops: the cleanup must not be refused or counted.
        posix::unlinkquietly(temporary);
        throw;
    }
}

} // namespace platform
