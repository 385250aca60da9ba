// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line, read before Qt starts so that it is answered without a
// display. The program has no options of its own but help and version; the
// options Qt itself takes (-platform, -style, -display, ...) are left to Qt.
#include <string>

namespace app {

enum class Request { Run, Help, Version, Unknown };

struct CommandLine {
    Request request = Request::Run;
    std::string unknown; // the first argument neither we nor Qt take
};

// -h or --help, -v or --version; anything else that Qt does not take is
// unknown, and an unknown argument wins over help and version.
CommandLine parsecommandline(int argc, const char* const* argv);

// The help text, ending in a newline.
extern const char* const usage;

} // namespace app
