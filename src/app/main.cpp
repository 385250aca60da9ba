// Foldarium: a document manager for office staff.
#include "app/enduserfm.h"
#include "app/windows.h"
#include "platform/errors.h"
#include "platform/installlayout.h"
#include "widgets/msgbox.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

const char* const usage = "Usage: foldarium [--help | --version]\n"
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
                          "  --help     show this help and exit\n"
                          "  --version  show the version and exit\n";

// Tests of the installed program start it headless and need it to end by
// itself once the catalog has loaded; no user sets this.
bool quitafterload() {
    return qEnvironmentVariableIsSet("FOLDARIUM_TEST_QUIT_AFTER_LOAD");
}

} // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("foldarium %s\n", FOLDARIUM_VERSION);
        return 0;
    }
    QApplication application(argc, argv); // takes Qt's own options out of argv
    if (argc > 1) {
        std::fprintf(stderr, "foldarium: unknown option %s\n\n%s", argv[1], usage);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Foldarium"));
    QApplication::setDesktopFileName(QStringLiteral("foldarium"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/foldarium.svg")));
    try {
        platform::settleprogramdir();
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "foldarium: %s\n", error.what());
        if (!quitafterload()) widgets::showerror(error);
        return 1;
    }
    int failed = 0;
    if (quitafterload()) {
        // No one is there to answer a box: it goes to stderr and fails the run.
        widgets::setboxresponder([&failed](const widgets::BoxRecord& box) {
            std::fprintf(stderr, "foldarium: %s\n", qPrintable(box.text));
            failed = 1;
            return widgets::BoxResult::Ok;
        });
    }
    app::createwindows();
    Form1->show(); // its activation loads the catalog
    if (quitafterload()) QTimer::singleShot(0, &application, &QCoreApplication::quit);
    const int code = application.exec() | failed;
    app::destroywindows();
    return code;
}
