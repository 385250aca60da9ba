// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line, read before Qt starts so that it is answered without a
// display. The program's own options are help, version and a search of the
// documents' text; the options Qt itself takes (-platform, -style, -display,
// ...) are left to Qt.
#include <string>

namespace app {

enum class Request { Run, Help, Version, Search, Unknown };

struct CommandLine {
    Request request = Request::Run;
    std::string unknown; // the first argument neither we nor Qt take
    std::string words;   // what --search looks for
};

// -h or --help, -v or --version, --search WORDS (or --search=WORDS); anything
// else that Qt does not take is unknown, as is --search without its words, and
// an unknown argument wins over help and version, which win over a search.
CommandLine parsecommandline(int argc, const char* const* argv);

// The help text, ending in a newline.
extern const char* const usage;

} // namespace app
