#include "platform/errors.h"

#include <cerrno>

namespace platform {

IOError::IOError(int code) : Error(text(code)), m_code(code) {}

QString IOError::text(int code) {
    switch (code) {
    case 2:
        return QStringLiteral("File not found");
    case 3:
        return QStringLiteral("Path not found");
    case 5:
        return QStringLiteral("Access denied");
    case 123:
        return QStringLiteral("Invalid filename");
    default:
        return QStringLiteral("I/O error %1").arg(code);
    }
}

int ioerrorcode(int err, int enoentcode) {
    switch (err) {
    case ENOENT:
        return enoentcode;
    case ENOTDIR:
        return 3;
    case EACCES:
    case EISDIR: // deleting or opening a directory as a file
    case EPERM:
    case EROFS:
        return 5;
    case EEXIST:
        return 183;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return 123;
    case ENOSPC:
    case EDQUOT:
        return 112;
    case ENOTEMPTY:
        return 145;
    case EBUSY:
        return 32;
    case EXDEV:
        return 17;
    case EWOULDBLOCK: // a lock another process kept too long
        return 33;
    case ELOOP:
        return 1921; // the name cannot be resolved
    case EMFILE:
    case ENFILE:
        return 4;
    default:
        return 1117; // the device could not do the request
    }
}

void raiseioerror(int err, int enoentcode) {
    throw IOError(ioerrorcode(err, enoentcode));
}

Error unabletowrite(const QString& path) {
    return Error(QStringLiteral("Unable to write to %1").arg(path));
}
Error cannotcreate(const QString& path) {
    return Error(QStringLiteral("Cannot create file %1").arg(path));
}
Error cannotopen(const QString& path) {
    return Error(QStringLiteral("Cannot open file %1").arg(path));
}

Error invalidlevel(int level, const QString& text) {
    return Error(
        QStringLiteral("Invalid level (%1) for item \"%2\"").arg(QString::number(level), text));
}

Error invaliddate() {
    return Error(QStringLiteral("Invalid argument to date encode"));
}

} // namespace platform
