// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// New arrivals: files that reached a folder directory by other means than the
// program's own operations, and the sections the catalog gives them.
#include "catalog/schema.h"
#include "storage/inifile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace catalog {

// The description of the arrival at `file` (a catalog path): "НОВИЙ ДОКУМЕНТ
// cтвор.-" (a Latin c), the date-time text of its last write, " пост. " and
// that of now. Throws the date error when the file is gone.
QString arrivaldescription(const QString& file);

struct Arrivals {
    QList<platform::IniEntry> entries; // one Description per new file, in listing order
    QStringList unfit;                 // new files whose names no section can hold
    QStringList gone; // listed, but gone (or no file any more) when their time was read
};

// What the listing `files` of `folderdir` brings that the section names
// `sections` of its DOC.INI lack: each file but the catalog file itself whose
// name matches no section and no earlier arrival, without regard to case.
// Reads the last-write time of each fitting one (see arrivaldescription);
// one that is gone by then is no arrival.
Arrivals findarrivals(const QString& folderdir, const QStringList& files,
                      const QStringList& sections);

} // namespace catalog
