// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The built-in SMB client: a share that no mount or mapping leads to
// (see drivemap.h) is reached directly as smb://server/share/dir/, a disk
// path the file services send here instead of to the kernel (see
// fileops()). Each connection is its own worker process, foldarium-smb,
// found beside the program; a pool of them per server asks in parallel.
//
// Credentials, per server, in this order: a Kerberos ticket the user has;
// the desktop keyring (Secret Service); the file
// $XDG_CONFIG_HOME/foldarium/credentials/SERVER with the lines username=,
// password= and domain= (as mount.cifs reads them), refused when group or
// others may read it; else the user is asked once, on the application's
// thread only. They never go into a log, a message, a command line or an
// environment.
#include "storage/fileops.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform {

// Whether a disk path is one of the built-in client's.
inline bool issmbpath(const QString& path) {
    return path.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive);
}
// The disk path for "//server/share/rest" ('/' separators, as mapwindowsroot
// sees it): "smb://server/share/rest".
QString smbpathofshare(const QString& unc);
// What the user sees of one: \\server\share\dir\file.
QString smbshownpath(const QString& path);
// The server, share and the rest after them of a disk path; empty server
// when `path` is none.
struct SmbPlace {
    QString server, share, rest;
};
SmbPlace smbplace(const QString& path);

// Whether unmapped shares go to the built-in client (its worker is found
// and the client was not turned off, as tests of other paths do so that
// they never reach for a server).
bool smbclientenabled();
void setsmbclientenabled(bool enabled);

// The services for smb:// paths.
FileOps& smbfileops();

struct SmbCredentials {
    QString domain, user, password;
    bool remember = false;
};
// What asks the user on the application's thread: nothing when cancelled.
using SmbPrompt =
    std::function<std::optional<SmbCredentials>(const QString& server, const QString& why)>;
// A connection made on another thread (a load's) that has no credentials
// fails at once, and the question is posted to the application's thread;
// `answered` runs there once the server took the answer (the caller loads
// again).
void setsmbprompt(SmbPrompt prompt, std::function<void()> answered = {});

// The file of `server`'s credentials for the environment now.
QString smbcredentialsfile(const QString& server);
// Its contents as mount.cifs reads them; throws Error with the reason when
// the file may be read by group or others, or cannot be read.
std::optional<SmbCredentials> readsmbcredentialsfile(const QString& server);

// The servers that could not be reached since the last call, each with the
// reason as the user is told it, once per server and reason.
QStringList takesmbfailures();

// Tunables, for the share tests and measurements: the number of
// connections per server (32 by default, 1 to 32), the name this client
// gives itself to the server (its host name by default: two pools with
// different names play two workstations), and how long an idle connection
// stays (60 s).
void setsmbconnections(int count);
void setsmbclientname(const QString& name);
void setsmbidlelimit(int milliseconds);
// Closes every connection now (they come back on demand).
void closesmbconnections();
// The process ids of the workers now running (tests kill one).
std::vector<qint64> smbworkerpids();

// The server's time now, from a file written and removed in `dir`
// (nanoseconds since the epoch); nothing when `dir` takes no file.
std::optional<qint64> smbservernow(const QString& dir);
// Removes a lock directory renamed aside with what it holds.
void removesmblockaside(const QString& path);

// Rewrites the owner records of the built-in client's directory locks (see
// refreshsharelocks).
void refreshsmblocks();
// Fencing for the built-in client's lock of `dir` (see confirmsharelock,
// which sends smb:// directories here): throws IOError 33 when this process
// holds it and it is no longer its own.
void confirmsmblock(const QString& dir);

} // namespace platform
