// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A temporary directory with helpers to lay out files (cp1251 text, CR LF).
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class TempDir {
  public:
    TempDir();
    // The directory with a trailing '/'.
    QString path() const;
    QString path(const QString& relative) const { return path() + relative; }
    // Writes raw bytes, making the parent directories.
    void write(const QString& relative, const QByteArray& bytes) const;
    // Writes text as cp1251 with every "\n" turned into CR LF.
    void writetext(const QString& relative, const QString& text) const;
    void mkdir(const QString& relative) const;
    QByteArray read(const QString& relative) const;
    // The file as text: cp1251 decoded, CR LF left as it is.
    QString readtext(const QString& relative) const;
    bool exists(const QString& relative) const;
    // The names in a directory, hidden ones included, sorted.
    QStringList entries(const QString& relative = {}) const;

  private:
    QTemporaryDir m_dir;
};

// "\n" to "\r\n", then cp1251.
QByteArray crlf(const QString& text);

} // namespace testing_support
