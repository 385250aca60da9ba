// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The error types that travel to the default error box, with the texts the
// user sees. Every failure that is not an expected refusal is one of these.
#include <QString>
#include <exception>

namespace platform {

class Error : public std::exception {
  public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

  private:
    QString m_message;
    QByteArray m_utf8;
};

// The Windows-style codes that an IOError carries, as the user is shown them.
namespace iocode {
inline constexpr int filenotfound = 2;     // "File not found"
inline constexpr int pathnotfound = 3;     // "Path not found": a directory on the way
inline constexpr int toomanyopen = 4;      // no file handle left
inline constexpr int accessdenied = 5;     // "Access denied"
inline constexpr int notsamedevice = 17;   // a rename to another file system
inline constexpr int inuse = 32;           // busy, or a name that kept changing
inline constexpr int lockheld = 33;        // a lock another process kept too long
inline constexpr int diskfull = 112;       // no space or quota left
inline constexpr int invalidname = 123;    // "Invalid filename"
inline constexpr int dirnotempty = 145;    // a directory with entries
inline constexpr int alreadyexists = 183;  // a file or directory of that name exists
inline constexpr int devicefailed = 1117;  // the device could not do the request
inline constexpr int cannotresolve = 1921; // a loop of links
} // namespace iocode

// A run-time input/output error with one of the codes above: "File not found",
// "Path not found", "Access denied" and "Invalid filename" by name, every other
// one as "I/O error N".
class IOError : public Error {
  public:
    explicit IOError(int code, QString refusedby = {});
    int code() const { return m_code; }
    // The file or directory whose permissions refused the step, when the
    // system said so (EACCES, EPERM, EROFS); empty otherwise.
    const QString& refusedby() const { return m_refusedby; }
    static QString text(int code);

  private:
    int m_code;
    QString m_refusedby;
};

// errno as our I/O error. ENOENT is "File not found" unless the caller knows
// that the missing piece is a directory on the way (then pass pathnotfound).
int ioerrorcode(int err, int enoentcode = iocode::filenotfound);
[[noreturn]] void raiseioerror(int err, int enoentcode = iocode::filenotfound);
// The same, naming `path` as what refused when `err` is a refusal of
// permission (see IOError::refusedby).
[[noreturn]] void raiseioerror(int err, int enoentcode, const QString& path);

// A write refused for a reason the user can act on (a lock that cannot be
// broken, something foreign in the lock's place, a mount that could lose
// writes): its message names the cause and the path, and the INI layer and
// the operations pass it on as it is instead of "Unable to write to %s".
class WriteRefused : public Error {
  public:
    using Error::Error;
};

// The INI layer could not write a file: "Unable to write to %s"; with the
// file or directory whose permissions refused it, when known, after it:
// "Unable to write to %s: немає дозволу на запис у %s".
Error unabletowrite(const QString& path, const QString& refusedby = {});
// "Cannot create file %s" and "Cannot open file %s".
Error cannotcreate(const QString& path);
Error cannotopen(const QString& path);
// The snapshot reader's level error: Invalid level (%d) for item "%s".
Error invalidlevel(int level, const QString& text);
// A missing file time turned into a date: "Invalid argument to date encode".
Error invaliddate();

} // namespace platform
