// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real file services, and the few raw steps of the file layer that stay
// outside the interface. fileops_posix.cpp (with what allows for a file
// server, fileserver_posix.cpp, and the writers' lock, sharelock_posix.cpp) is the
// part of the program that talks to the kernel.
#include "storage/fileops.h"

namespace platform::posix {

FileOps& realfileops();

// What `path` itself is, a symbolic link not followed; nothing when missing.
struct LinkStatus {
    bool islink = false;
    bool isdir = false;
    bool sticky = false;
    unsigned owner = 0; // user id
};
std::optional<LinkStatus> linkstatus(const QString& path);
// The real user id of this process.
unsigned userid();
// The whole of a small file (at most 16 MiB), procfs ones too, which tell no
// size; empty when it cannot be read.
QByteArray readsmall(const QString& path);

// What a file server may lack; tests make the real services lack it, so
// each fallback runs on a local disk too.
enum Lacking : unsigned {
    LacksTmpFile = 1,         // no unnamed files (O_TMPFILE)
    LacksRenameNoReplace = 2, // no renameat2 RENAME_NOREPLACE
    LacksHardLinks = 4,       // link() refused
    LacksExclusiveError = 8,  // a lost O_EXCL create answers EPERM, not EEXIST
    LacksOneStepReplace = 16, // seen by other clients, a replace is not one step
};
void setlacking(unsigned features); // 0: everything the file system has

// Whether `dir` is on a file server (SMB, NFS, a FUSE mount such as sshfs or
// smbnetfs), whose other clients may see a replace halfway or a stale view.
bool onfileserver(const QString& dir);

// Asks the file server afresh what it holds at `path`, so what this client
// cached about it (its size above all) is not what the next read relies on.
// Nothing on a local file system; failures are ignored.
void freshen(const QString& path) noexcept;

// Tests: the next `times` renames and removals of a path containing
// `pathpart` fail with EBUSY, as when another workstation has the file open
// (an empty part forgets every such file).
void pretendopenelsewhere(const QString& pathpart, int times);
// How long a rename or removal refused with EBUSY is tried again (about 2 s
// in all, with growing pauses); settable for tests.
int busytimeout(); // milliseconds
void setbusytimeout(int milliseconds);

} // namespace platform::posix
