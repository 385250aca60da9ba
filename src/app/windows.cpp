// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows.h"

#include "accessories/about.h"
#include "accessories/servis.h"
#include "accessories/waitform.h"
#include "app/enduserfm.h"
#include "dialogs/copydial.h"
#include "dialogs/createnewdoc.h"
#include "dialogs/deldial.h"
#include "dialogs/infodoc.h"
#include "dialogs/movdial.h"
#include "dialogs/newnamedoc.h"
#include "dialogs/newnamefold.h"
#include "widgets/laterstyle.h"

#include <QShortcut>
#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

// Escape closes the windows whose closing does nothing, as a cancel would.
// Not the rename and new-folder windows: closing them carries out the change,
// so their own Escape leaves them without it.
void escapecloses(widgets::Form* window) {
    auto* escape = new QShortcut(Qt::Key_Escape, window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

} // namespace

void createwindows() {
    pathlist.clear();
    templatelist.clear();
    newfoldname.clear();
    widgets::deferstylepictures();
    Form1 = new TForm1;
    // The others are made at their first use, in any order: each is whole in
    // itself, and none is seen before it is shown.
    const auto escape = [](widgets::Form* window) { escapecloses(window); };
    Form3.arm(escape);
    Form4.arm(escape);
    Form5.arm(escape);
    Form6.arm();
    AboutBox.arm(escape);
    Form7.arm(escape);
    Form8.arm();
    Form9.arm(escape);
    form10.arm();
    Form11.arm(escape);
}

void destroywindows() {
    Form11.destroy();
    form10.destroy();
    Form9.destroy();
    Form8.destroy();
    Form7.destroy();
    AboutBox.destroy();
    Form6.destroy();
    Form5.destroy();
    Form4.destroy();
    Form3.destroy();
    delete Form1;
    Form1 = nullptr;
}

void endrun(int code) {
    if (Form1) {
        try {
            Form1->catalogcache.waitsnapshot();
        } catch (...) { // shown when the load ended; nothing more to write
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // A device that takes a second to close on a loaded machine, a pool thread
    // stuck on a file server, a bus that does not answer: the user has seen
    // the window go and nothing is left to write, so none of them holds the
    // process.
    std::_Exit(code);
}

} // namespace app
