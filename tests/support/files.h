// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small file helpers for tests.
#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

namespace testing_support {

// Sets a file's last-write time (local time).
void setmtime(const QString& path, const QDateTime& moment);

// Makes a FIFO at `path`; throws when it cannot.
void makefifo(const QString& path);

// Every entry under `dir`, hidden ones included, by its path relative to
// `dir`: a file's bytes, "<dir>" for a directory, "-> target" for a symbolic
// link. Two equal trees hold the same names with the same bytes.
using FileTree = QMap<QString, QByteArray>;
FileTree filetree(const QString& dir);
// The differences of two trees, one line per name, for a failure message.
QString treediff(const FileTree& before, const FileTree& after);

} // namespace testing_support
