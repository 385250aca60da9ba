#pragma once
// The real file services, and the few raw steps that the atomic write takes
// outside the interface: cleaning up its own temporary must never be refused
// or counted by a test's failing layer. fileops_posix.cpp (with what allows
// for a file server, fileserver_posix.cpp, and the writers' lock,
// sharelock.cpp) is what of the file layer talks to the kernel.
#include "platform/fileops.h"

#include <optional>

namespace platform::posix {

FileOps& realfileops();
// The permission bits (07777) of what `path` names, following links; nothing when missing.
std::optional<unsigned> modebits(const QString& path);
// Best effort: a failure leaves the bits as they were.
void setmodebits(const QString& path, unsigned mode) noexcept;
// Removes a file of ours whatever its bits; a failure is ignored.
void unlinkquietly(const QString& path) noexcept;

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
