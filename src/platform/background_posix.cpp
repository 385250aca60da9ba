// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/background.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

void lowerthreadpriority() {
    // On Linux the nice value belongs to the thread, and a child forked from
    // it inherits it.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, thread, 19);
}

bool stderristerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace platform
