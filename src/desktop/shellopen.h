// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening a document with the desktop's associated application.
#include <QString>
#include <functional>

namespace platform {

inline constexpr int SW_SHOW = 5;

// Why a document could not be opened.
enum class OpenFailure {
    Missing,       // no file at that path
    NoApplication, // no application is associated with its type
    NotStarted,    // the associated application could not be started
    NoOpener,      // xdg-open itself could not be started
    Other,         // xdg-open failed otherwise
};
// The reason in a few Ukrainian words, for a message that names the document.
QString openfailuretext(OpenFailure why, const QString& name);

// Told, on the application's thread and after launchfile has returned, that
// the document at `name` could not be opened.
using OpenFailed = std::function<void(OpenFailure why)>;

// Starts `xdg-open` with diskpath(directory + name), always absolute, as its
// one argument (never through a shell) and diskpath(directory) as working
// directory. Nothing is truncated, and nothing waits for the application. A
// failure is reported to `failed`, if given: a missing file, xdg-open not
// started, or xdg-open ending with an error within openfailuretime() (later
// it is the application itself ending, which is not a failure to open). Where
// xdg-open waits for the application, its "action failed" is also the
// application's own error exit: it counts only when the associated program
// cannot be started (missing, not executable, a script without its interpreter). An
// empty name opens nothing. `parameters` and `showmode` have no meaning for
// xdg-open and are accepted for the callers' sake. The started application
// outlives this program.
void launchfile(const QString& name, const QString& parameters, const QString& directory,
                int showmode, OpenFailed failed = {});

// How long after the start an error of xdg-open counts as a failure to open
// (xdg-open without a desktop waits for the application it started).
int openfailuretime(); // milliseconds

// The xdg-open runs whose failure may still be reported (tests wait for none).
int openersrunning();

// Opens a directory in the desktop's file manager with xdg-open, reporting
// failures as launchfile does.
void opendirectory(const QString& dir, OpenFailed failed = {});

// A document of the built-in SMB client's share (see smbclient.h) opens as
// its smb:// URL when the desktop opens those; otherwise as a read-only copy
// made in the user's cache ($XDG_CACHE_HOME/foldarium/smb/SERVER/SHARE/...),
// and its folder as that copy's directory. The copy's path, or nothing when
// the document cannot be read; the directory for such copies of `path`.
QString smblocalcopy(const QString& path);
QString smblocalcopydir(const QString& path);
// Told, on the application's thread, that such a document or folder was
// opened as its local copy at `copy` (a change made there stays there).
using OpenedCopy = std::function<void(const QString& copy)>;
void setsmbcopyopened(OpenedCopy told);
// What the user is told of it.
QString smbcopymessage(const QString& copy);

} // namespace platform
