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
// half catalog behind. Throws Error with a message naming the directory.
void makeprogramdir(const ProgramDirChoice& choice);

// Both, for the running executable and environment; returns the directory.
QString settleprogramdir();

} // namespace platform
