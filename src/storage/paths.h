// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths as the catalog composes them and as the disk sees them.
//
// Catalog paths are joined by plain concatenation with the platform separator
// ('/'); a '\' in a catalog value is a separator too. Nothing is normalised
// when composing; only diskpath() turns a catalog path into one to open.
#include <QString>

namespace platform {

inline constexpr QChar separator = QLatin1Char('/');
inline bool isseparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The running program's directory (symlinks resolved), ending in '/'.
QString programdir();
// Another program directory for the rest of the process: the one start-up
// chose (see installlayout.h), or a test's.
void setprogramdir(const QString& dir);

// Everything up to and including the last separator; the empty text when there
// is none. namepart() is the rest.
QString dirpart(const QString& path);
QString namepart(const QString& path);

// The path to hand to the operating system: '\' becomes '/', a drive or share
// (Z:\, \\server\share\) leads where drivemap.h says, a relative path is
// taken from the program directory, and each existing component that is not
// spelled exactly as on disk is replaced by its case-insensitive twin (so a
// catalog copied from Windows with doc.ini or Folder.ini still works; a file
// created where a twin exists reuses the twin). A trailing separator is kept.
QString diskpath(const QString& catalogpath);
// The same path before any letter case is resolved, a relative one taken
// from `programdir`: for a caller that resolves names itself (the load).
QString diskpathasspelled(const QString& catalogpath, const QString& programdir);

} // namespace platform
