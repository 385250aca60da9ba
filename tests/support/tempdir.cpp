// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tempdir.h"

#include "platform/cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace testing_support {

// Gives a test a directory of its own, which QTemporaryDir removes when the object dies. Relative
// names are resolved through path, and text passes through crlf on its way to write. Failing to
// make the directory or write a file throws, but read answers a file it cannot open with empty
// bytes, so exists is needed to tell a missing file from an empty one.
TempDir::TempDir() {
    if (!m_dir.isValid()) throw std::runtime_error("cannot make a temporary directory");
}

QString TempDir::path() const {
    return m_dir.path() + QLatin1Char('/');
}

void TempDir::write(const QString& relative, const QByteArray& bytes) const {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + full.toStdString());
}

QByteArray crlf(const QString& text) {
    QString t = text;
    // Text must come with bare "\n": an existing "\r\n" would become "\r\r\n".
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    auto bytes = platform::cp1251::encode(t);
    if (!bytes) throw std::runtime_error("text has no cp1251 form");
    return *bytes;
}

void TempDir::writetext(const QString& relative, const QString& text) const {
    write(relative, crlf(text));
}

void TempDir::mkdir(const QString& relative) const {
    QDir().mkpath(path(relative));
}

QByteArray TempDir::read(const QString& relative) const {
    QFile f(path(relative));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString TempDir::readtext(const QString& relative) const {
    return platform::cp1251::decode(read(relative));
}

bool TempDir::exists(const QString& relative) const {
    return QFileInfo::exists(path(relative));
}

QStringList TempDir::entries(const QString& relative) const {
    QDir d(path(relative));
    // The System flag also lists entries such as broken symbolic links, so leftovers of that kind
    // show up too.
    auto list = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDir::Name);
    return list;
}

} // namespace testing_support
