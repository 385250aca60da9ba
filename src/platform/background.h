// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What work done behind the user's back asks of the system: to yield to the
// user's own, and whether anyone watches a progress line.

namespace platform {

// Lowers the calling thread's scheduling priority (and the children it starts
// from now on) as far as background work goes; nothing when refused.
void lowerthreadpriority();
// Whether the standard error stream is a terminal.
bool stderristerminal();

} // namespace platform
