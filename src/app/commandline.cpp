// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include <cstring>
#include <string_view>

namespace app {

// Sorts the command line into one request in a single pass from left to right. parsecommandline
// offers each argument to qtoption first, which tells how many arguments to skip; the rest must be
// the program's own options, or parsing ends with Unknown. Help, version and search are only noted
// in the loop and ranked after it, so their order does not matter. The usage text lists the
// options by hand and must be changed along with the parser.
const char* const usage =
    "Usage: foldarium [-h | --help | -v | --version | --search WORDS]\n"
    "\n"
    "Foldarium, a document manager for office staff: a catalog of cabinets,\n"
    "folders and documents shown as a tree of descriptions.\n"
    "\n"
    "The catalog is bookcase.ini in the program directory: the directory of\n"
    "the executable when it holds a bookcase.ini or is not installed;\n"
    "otherwise $XDG_DATA_HOME/foldarium/ (~/.local/share/foldarium/), made\n"
    "from the demo catalog on the first start.\n"
    "Windows drives and shares in its paths (Z:\\, \\\\server\\share\\) are\n"
    "mapped in $XDG_CONFIG_HOME/foldarium/drives.ini, by default\n"
    "~/.config/foldarium/drives.ini.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "  --search WORDS find the documents whose text or description holds\n"
    "                 all the words (each as the start of a word, in any\n"
    "                 order, letter case ignored); prints one line per\n"
    "                 document, best first: cabinet / folder / document,\n"
    "                 a tab, and the file's path. Exits 0 when something\n"
    "                 matched, 1 when nothing did, 2 on bad use or an\n"
    "                 error. The index is kept in $XDG_CACHE_HOME/foldarium/\n"
    "                 (~/.cache/foldarium/) and brought up to date first.\n";

namespace {

// Qt's own options (QGuiApplication, QApplication, X11), with one dash or
// two; those with a value take the next argument or "=value".
constexpr std::string_view qtwithvalue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "qmljsdebugger"};
constexpr std::string_view qtflags[] = {"reverse", "widgetcount", "nograb", "dograb",
                                        "testability"};

// How many arguments a Qt option at argv[i] takes up (0: not Qt's).
int qtoption(int argc, const char* const* argv, int i) {
    std::string_view arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') return 0;
    // A bare "--" leaves an empty name here, which matches no option and so gives 0.
    arg.remove_prefix(arg.substr(0, 2) == "--" ? 2 : 1);
    const size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    // A flag with a value is not taken: "-reverse=1" matches neither table and gives 0.
    for (std::string_view flag : qtflags)
        if (equals == std::string_view::npos && name == flag) return 1;
    for (std::string_view option : qtwithvalue) {
        if (name != option) continue;
        if (equals != std::string_view::npos) return 1;
        // "-style fusion" takes 2 arguments, "-style=fusion" 1, and "-style" as the last argument
        // 0, which makes it unknown.
        return i + 1 < argc ? 2 : 0; // a value is needed
    }
    return 0;
}

} // namespace

CommandLine parsecommandline(int argc, const char* const* argv) {
    CommandLine line;
    bool help = false, version = false, search = false;
    for (int i = 1; i < argc;) {
        // The value of a Qt option is skipped unread: "-style --help" asks for Run, not Help.
        if (const int taken = qtoption(argc, argv, i)) {
            i += taken;
            continue;
        }
        const std::string_view arg = argv[i++];
        if (arg == "-h" || arg == "--help") {
            help = true;
        } else if (arg == "-v" || arg == "--version") {
            // The index is already past this argument, so the test below asks whether a word
            // follows; a final "--search" falls through to Unknown.
            version = true;
        } else if (arg == "--search" && i < argc) {
            search = true;
            line.words = argv[i++];
        } else if (arg.substr(0, 9) == "--search=") {
            search = true;
            // "--search=" is nine characters; with nothing after it this is still a search, with
            // empty words. A later search replaces the words of an earlier one.
            line.words = arg.substr(9);
        } else {
            line.request = Request::Unknown;
            line.unknown = arg;
            return line;
        }
    }
    // With "-v --search tax" the request is Version, though words still holds "tax".
    line.request = help      ? Request::Help
                   : version ? Request::Version
                   : search  ? Request::Search
                             : Request::Run;
    return line;
}

} // namespace app
