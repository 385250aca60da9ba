// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Catalogs on disk for the benchmarks, made once and kept between runs under
// the temporary directory.
#include "platform/treedata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bench {

inline constexpr int cabinets = 10;

// A program directory with `documents` documents in 10 cabinets: folders of
// 100 documents (of half the documents when there are fewer than 200), the
// folders dealt out to the cabinets in turn. Only the INI files are made, no
// document files.
QString catalogof(int documents);
// bookcase.ini, every FOLDER.INI and every DOC.INI of a catalog.
QStringList inifiles(const QString& dir);

// The first DOC.INI of the first cabinet of the catalog at `dir`, as it is
// and with one description one character longer: what a rebuild benchmark
// writes in turn behind the program's back.
struct OneChange {
    QString path;
    QByteArray original, edited;
};
OneChange onechange(const QString& dir);

// About 40 Cyrillic characters, different for every n.
QString description(int n);
void writefile(const QString& path, const QByteArray& bytes);

// The main tree of such a catalog, built in memory: 10 cabinets, folders of
// 100 documents dealt out to the cabinets in turn.
platform::TreeData catalogtree(int documents);

} // namespace bench
