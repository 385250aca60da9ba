// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's trash, laid out as freedesktop.org's file managers share it,
// so that any file manager lists a file trashed here and can restore it.
//
// A trash directory holds files/ (the trashed files) and info/ (for each one
// <name>.trashinfo: where it was and when it was trashed). A file goes into
// the trash of its own volume, never across file systems:
//   - the home trash, $XDG_DATA_HOME/Trash (~/.local/share/Trash), for a file
//     on the same mount as the home trash;
//   - otherwise in the top directory of the file's mount: .Trash/<uid> when
//     .Trash is a real directory (not a link) with its sticky bit set, else
//     .Trash-<uid>.
// Missing trash directories are made, private to the user (0700). Every path
// here is a disk path; the file steps go through fileops().
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace platform {

struct TrashDir {
    QString dir; // ends in '/'; holds files/ and info/
    // Where the relative Path values of this trash start: the volume's top
    // directory, ending in '/'. Empty for the home trash, whose Path values
    // are absolute.
    QString top;
};

struct TrashedFile {
    QString original; // the absolute path the file had
    QString file;     // where it is now: <trash>files/<name>
    QString info;     // its <trash>info/<name>.trashinfo
};

// Keys written into the .trashinfo after Path and DeletionDate, in this
// order; file managers pass over keys they do not know.
using TrashKeys = QList<std::pair<QString, QString>>;

// $XDG_DATA_HOME/Trash/ ($HOME/.local/share/Trash/ when XDG_DATA_HOME is
// unset or relative); empty when neither variable gives a directory.
QString hometrashdir();

// The trash that the file at `path` goes to, made when missing. Nothing when
// its volume offers none: it cannot be made, or what is there is not a
// directory of this user (a link, another owner's, a file).
std::optional<TrashDir> trashfor(const QString& path);
// The home trash, made when missing; nothing as above.
std::optional<TrashDir> hometrash();
// The trash of the volume whose top directory is `top`, made when missing;
// nothing as above.
std::optional<TrashDir> volumetrash(const QString& top);

// Takes a name in `trash` for the file at `path`: its own name, or its name
// with ".2", ".3"... before the extension when the trash already holds that
// one, by creating the info file exclusively (two programs trashing at once
// never take one name, and nothing in the trash is ever replaced). The info
// says where the file was, `when` as the local deletion time and `keys`.
// Throws IOError with nothing written when the info cannot be written. The
// first reservation of a run in a trash first removes its settled orphan infos.
TrashedFile reservetrash(const QString& path, const TrashDir& trash, const QDateTime& when,
                         const TrashKeys& keys = {});
// Moves the file into the place reserved for it, never replacing anything.
// Throws IOError when it cannot be moved (busy, a read-only directory; 17 for
// another file system), with the file where it was and the info removed.
void fileintotrash(const TrashedFile& trashed);
// Both steps: the file is in the trash, or (IOError) nothing changed.
TrashedFile movetotrash(const QString& path, const TrashDir& trash, const QDateTime& when,
                        const TrashKeys& keys = {});

// Puts a trashed file back where it was, never replacing a file there, and
// removes its info. Throws IOError with the file still in the trash.
void restorefromtrash(const TrashedFile& trashed);

// Removes the .trashinfo files of `trash` that name no file in its files/
// and were last written at least `settledseconds` ago, and returns how many.
// A trashing killed between its two steps (the info written, the file not
// yet moved) and a restore killed after the file went back leave such infos;
// they name nothing that could be restored, and file managers list them as
// broken entries. One that is younger may belong to a trashing still under way
// (by this program or another), whose file follows within moments; 0 says
// that none is (every writer of the trash has ended).
int removeorphaninfos(const TrashDir& trash, qint64 settledseconds);
// How old an orphan info must be before the trash's first use in a run
// removes it (see reservetrash).
inline constexpr qint64 orphansettledseconds = 3600;

// The .trashinfo text for a file at the absolute path `path`: the Path value
// percent-encoded (relative to the trash's top directory for a file under
// it), DeletionDate as local time yyyy-MM-ddThh:mm:ss, then the keys with
// their values escaped as in desktop entries.
QByteArray trashinfotext(const QString& path, const TrashDir& trash, const QDateTime& when,
                         const TrashKeys& keys = {});
// A value of a .trashinfo read back: the escapes undone (Path stays encoded).
std::optional<QString> trashinfovalue(const QByteArray& text, const QString& key);

} // namespace platform
