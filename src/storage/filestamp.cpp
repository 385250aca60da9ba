// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/filestamp.h"

#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/paths.h"

namespace platform {

QDateTime filestamp(const QString& path) {
    const auto info = fileops().stat(diskpath(path));
    // A directory has no file age either, as on Windows.
    if (!info || info->isdir) throw invaliddate();
    return info->lastwrite();
}

qint64 filebytes(const QString& path) {
    const auto info = fileops().stat(diskpath(path));
    return info && !info->isdir ? info->size : -1;
}

} // namespace platform
