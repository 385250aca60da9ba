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

// A run-time input/output error with a Windows-style code: 2 "File not found",
// 3 "Path not found", 5 "Access denied", 123 "Invalid filename", otherwise
// "I/O error N" (183 for an existing directory, 17 another file system,
// 33 a lock held by another process, 112 a full disk, 145 a directory not empty).
class IOError : public Error {
  public:
    explicit IOError(int code);
    int code() const { return m_code; }
    static QString text(int code);

  private:
    int m_code;
};

// errno as our I/O error. ENOENT is "File not found" unless the caller knows
// that the missing piece is a directory on the way (then pass 3).
int ioerrorcode(int err, int enoentcode = 2);
[[noreturn]] void raiseioerror(int err, int enoentcode = 2);

// The INI layer could not write a file: "Unable to write to %s".
Error unabletowrite(const QString& path);
// "Cannot create file %s" and "Cannot open file %s".
Error cannotcreate(const QString& path);
Error cannotopen(const QString& path);
// The snapshot reader's level error: Invalid level (%d) for item "%s".
Error invalidlevel(int level, const QString& text);
// A missing file time turned into a date: "Invalid argument to date encode".
Error invaliddate();

} // namespace platform
