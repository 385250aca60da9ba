// SPDX-License-Identifier: GPL-3.0-or-later
// Foldarium: a document manager for office staff.
#include "app/commandline.h"
#include "app/enduserfm.h"
#include "app/qttexts.h"
#include "app/searchcommand.h"
#include "app/windows.h"
#include "desktop/installlayout.h"
#include "desktop/shellopen.h"
#include "dialogs/smblogin.h"
#include "platform/errors.h"
#include "storage/smbclient.h"
#include "widgets/msgbox.h"
#include "widgets/svgicon.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace {

// Tests of the installed program start it headless and need it to end by
// itself once the catalog has loaded; no user sets this.
bool quitafterload() {
    return qEnvironmentVariableIsSet("FOLDARIUM_TEST_QUIT_AFTER_LOAD");
}

} // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    const app::CommandLine line = app::parsecommandline(argc, argv);
    switch (line.request) {
    case app::Request::Help:
        std::fputs(app::usage, stdout);
        return 0;
    case app::Request::Version:
        std::printf("foldarium %s\n", FOLDARIUM_VERSION);
        return 0;
    case app::Request::Unknown:
        std::fprintf(stderr, "foldarium: unknown option %s\n\n%s", line.unknown.c_str(),
                     app::usage);
        return 2;
    case app::Request::Search: {
        const QCoreApplication core(argc, argv); // no display needed
        return app::runsearch(line.words);
    }
    case app::Request::Run:
        break;
    }
    QApplication application(argc, argv); // takes Qt's own options out of argv
    if (argc > 1) {                       // one Qt did not take after all
        std::fprintf(stderr, "foldarium: unknown option %s\n\n%s", argv[1], app::usage);
        return 2;
    }
    app::loadqttexts();
    QApplication::setApplicationName(QStringLiteral("Foldarium"));
    QApplication::setDesktopFileName(QStringLiteral("foldarium"));
    QApplication::setWindowIcon(widgets::svgicon(QStringLiteral(":/icons/foldarium.svg")));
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
    // An SMB server that no ticket, keyring or credentials file answers for:
    // the user is asked, and the tree loads again with the answer.
    if (!quitafterload())
        platform::setsmbprompt(dialogs::asksmbcredentials, [] { Form1->updatetree(); });
    // A document of such a share that opened from its local copy: the user
    // learns where, and that a change there stays there.
    platform::setsmbcopyopened(
        [](const QString& copy) { widgets::warning(platform::smbcopymessage(copy)); });
    Form1->show(); // its activation loads the catalog
    if (quitafterload()) QTimer::singleShot(0, &application, &QCoreApplication::quit);
    const int code = application.exec() | failed;
    app::endrun(code);
}
