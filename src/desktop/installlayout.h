// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program directory is, for a build tree, a portable copy and an
// installed program alike.
//
// The executable's own directory is the program directory when it holds a
// bookcase.ini, or when the executable is not installed (no ../share/foldarium/
// beside its directory). An installed executable without a catalog of its own
// uses the user's data directory for the program, $XDG_DATA_HOME/foldarium/
// (~/.local/share/foldarium/ by default), made from the installed demo the
// first time and never overwritten afterwards.
#include <QString>

namespace platform {

struct ProgramDirChoice {
    QString dir;  // the program directory, ending in '/'
    QString demo; // installed demo to make `dir` from when it is missing; empty if none
};

// `exedir` is the executable's directory; `xdgdatahome` and `home` are the
// environment's values (a relative XDG_DATA_HOME is ignored, as the XDG rules
// say). Throws Error when an installed executable has no data directory to use.
ProgramDirChoice chooseprogramdir(const QString& exedir, const QString& xdgdatahome,
                                  const QString& home);

// Makes choice.dir from choice.demo when nothing is there yet; an existing
// directory is left exactly as it is. All or nothing: the copy is made in a
// hidden sibling and renamed into place, so a failed first start leaves no
// half catalog behind. Missing parents are made as by mkdir -p (one that
// appears meanwhile counts as made), and first starts at the same moment all
// succeed, with the catalog of the one that came first. Under the lock of the
// parent directory (where its file system has locks) the hidden copies that
// killed first starts left are removed first. Throws Error with a message
// naming the directory, with its own words for a symbolic link there that
// leads to nothing or in a loop.
void makeprogramdir(const ProgramDirChoice& choice);

// Removes, under the same lock, the hidden copies that killed first starts
// left beside an existing per-user directory; nothing when there are none or
// the lock cannot be had (another start is copying).
void removeabandonedcopies(const QString& programdir);

// A helper program of the package, `name`: beside the executable in a build
// tree or portable copy, else where the package installs helpers
// (../libexec/foldarium/ from the executable's directory). The first path when
// neither exists, so the failure to start it names where it was looked for.
QString helperprogram(const QString& exedir, const QString& name);

// Both, for the running executable and environment; returns the directory.
QString settleprogramdir();

} // namespace platform
