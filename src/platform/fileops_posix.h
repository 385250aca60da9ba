#pragma once
// The real file services. fileops_posix.cpp is the one file of the program
// that includes the operating system's headers.
#include "platform/fileops.h"

namespace platform::posix {

FileOps& realfileops();

} // namespace platform::posix
