#pragma once
// The real file services. fileops_posix.cpp is the one file of the program
// that includes the operating system's headers.
#include "platform/fileops.h"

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

} // namespace platform::posix
