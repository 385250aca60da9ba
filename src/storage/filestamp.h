// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dates and sizes of files, as the catalog's windows show them.
#include <QDateTime>
#include <QString>

namespace platform {

// Last-write time of a file (catalog path) as local time; a missing file
// raises "Invalid argument to date encode".
QDateTime filestamp(const QString& path);
// Size in bytes, or -1 when there is no such file.
qint64 filebytes(const QString& path);

} // namespace platform
