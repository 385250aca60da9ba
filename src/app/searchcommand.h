// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// foldarium --search WORDS: the catalog loaded, its full-text index brought up
// to date, the matches printed for a script. Needs a QCoreApplication, no
// display.
#include <string>

namespace app {

// Prints one line per match to stdout, best first; a progress line goes to
// stderr when that is a terminal. Returns the exit code: 0 something matched,
// 1 nothing did, 2 bad use or an error.
int runsearch(const std::string& words);

} // namespace app
