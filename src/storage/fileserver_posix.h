// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The steps of the real file services that allow for a file server's mount:
// a file another workstation holds open, an exclusive create answered with
// EPERM, and what a test makes the services lack (see fileops_posix.h).
#include "storage/fileops_posix.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform::posix {

// Whether a test made the real services lack `what`.
bool lacks(Lacking what);
// Runs `step` (a system call's 0, or -1 with errno) on `path` again while a
// file server says another workstation has the file open (EBUSY, a sharing
// violation), waiting a little longer each time, at most about busytimeout()
// in all; then its last errno stands.
int busyretried(const QString& path, const std::function<int()>& step);
// An exclusive create (O_CREAT | O_EXCL | O_CLOEXEC with `flags`): a
// descriptor, or -1 with errno, EEXIST also where the server said EPERM for
// a name that a look then finds taken.
int createexclusive(const QByteArray& name, int flags, unsigned mode);

// The mount that holds a directory, as /proc/self/mountinfo says it.
struct Mount {
    QString point;  // where it is mounted
    QString type;   // "ext4", "cifs", "fuse.sshfs", ...
    QString source; // "host:/path", "//server/share", ...
};
std::optional<Mount> mountof(const QString& dir);
// Whether sshfs started with `arguments` (its command line) answers every
// look-up from the server: its own cache of names and attributes, on by
// default, would answer for seconds what another workstation has replaced.
bool sshfsasksserver(const QStringList& arguments);
// The mount holding `dir` when writing there could lose what other
// workstations wrote (see UnsafeMount); nothing when it cannot. Asked once
// per directory until forgetmounts() (each load of the catalog), then the
// same answer stands.
std::optional<UnsafeMount> unsafemount(const QString& dir);
void forgetmounts();
// Whether a listing of `dir` shows what the server holds now, so writers may
// line up by tickets there (see sharelock.h): not through smbnetfs, whose
// listings lag behind. Asked once per mount until forgetmounts().
bool freshlistings(const QString& dir);

} // namespace platform::posix
