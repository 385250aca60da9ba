// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/errors.h"

#include <cerrno>

namespace platform {

// Turns errno values into IOError's codes and texts, and words the other errors that callers
// raise. raiseioerror() maps errno through ioerrorcode() and throws an IOError, whose constructor
// gets its message from text(). The functions that return an Error only build it; throwing is left
// to the caller.
IOError::IOError(int code, QString refusedby)
    : Error(text(code)), m_code(code), m_refusedby(std::move(refusedby)) {}

QString IOError::text(int code) {
    switch (code) {
    case iocode::filenotfound:
        return QStringLiteral("File not found");
    case iocode::pathnotfound:
        return QStringLiteral("Path not found");
    case iocode::accessdenied:
        return QStringLiteral("Access denied");
    case iocode::invalidname:
        return QStringLiteral("Invalid filename");
    // A full disk, for example, goes from ENOSPC to code 112 and reads "I/O error 112".
    default:
        return QStringLiteral("I/O error %1").arg(code);
    }
}

// `enoentcode` matters for ENOENT alone; an errno not listed, such as EIO, becomes devicefailed.
int ioerrorcode(int err, int enoentcode) {
    switch (err) {
    case ENOENT:
        return enoentcode;
    case ENOTDIR:
        return iocode::pathnotfound;
    case EACCES:
    case EISDIR: // deleting or opening a directory as a file
    case EPERM:
    case EROFS:
        return iocode::accessdenied;
    case EEXIST:
        return iocode::alreadyexists;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return iocode::invalidname;
    case ENOSPC:
    case EDQUOT:
        return iocode::diskfull;
    case ENOTEMPTY:
        return iocode::dirnotempty;
    case EBUSY:
        return iocode::inuse;
    case EXDEV:
        return iocode::notsamedevice;
    case EWOULDBLOCK:
        return iocode::lockheld;
    case ELOOP:
        return iocode::cannotresolve;
    case EMFILE:
    case ENFILE:
        return iocode::toomanyopen;
    default:
        return iocode::devicefailed;
    }
}

void raiseioerror(int err, int enoentcode) {
    throw IOError(ioerrorcode(err, enoentcode));
}

void raiseioerror(int err, int enoentcode, const QString& path) {
    // Narrower than accessdenied: EISDIR gets that code too, but no permission refused it, so the
    // path stays empty.
    const bool refusal = err == EACCES || err == EPERM || err == EROFS;
    throw IOError(ioerrorcode(err, enoentcode), refusal ? path : QString());
}

Error unabletowrite(const QString& path, const QString& refusedby) {
    if (refusedby.isEmpty()) return Error(QStringLiteral("Unable to write to %1").arg(path));
    // Both values go into one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    return Error(
        QStringLiteral("Unable to write to %1: немає дозволу на запис у %2").arg(path, refusedby));
}
Error cannotcreate(const QString& path) {
    return Error(QStringLiteral("Cannot create file %1").arg(path));
}
Error cannotopen(const QString& path) {
    return Error(QStringLiteral("Cannot open file %1").arg(path));
}

Error invalidlevel(int level, const QString& text) {
    // The level is made a string first, so that both values fit the arg() form that replaces them
    // in one pass.
    return Error(
        QStringLiteral("Invalid level (%1) for item \"%2\"").arg(QString::number(level), text));
}

Error invaliddate() {
    return Error(QStringLiteral("Invalid argument to date encode"));
}

} // namespace platform
