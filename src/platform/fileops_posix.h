#pragma once
// The real file services, and the few raw steps that the atomic write takes
// outside the interface: cleaning up its own temporary must never be refused
// or counted by a test's failing layer. fileops_posix.cpp is the one file of
// the file layer that talks to the kernel.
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

} // namespace platform::posix
