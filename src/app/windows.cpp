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

#include <QShortcut>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace app {

namespace {

// Escape closes the windows whose closing does nothing, as a cancel would.
// Not the rename and new-folder windows: closing them carries out the change,
// so their own Escape leaves them without it.
void escapecloses(std::initializer_list<widgets::Form*> windows) {
    for (widgets::Form* window : windows) {
        auto* escape = new QShortcut(Qt::Key_Escape, window);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    }
}

} // namespace

void createwindows() {
    pathlist.clear();
    templatelist.clear();
    newfoldname.clear();
    Form1 = new TForm1;
    Form3 = new TForm3;
    Form4 = new TForm4;
    Form5 = new TForm5;
    Form6 = new TForm6;
    AboutBox = new TAboutBox;
    Form7 = new TForm7;
    Form8 = new TForm8;
    Form9 = new TForm9;
    form10 = new Tform10;
    Form11 = new TForm11;
    escapecloses({Form3, Form4, Form5, AboutBox, Form7, Form9, Form11});
}

namespace {
template <class T> void destroy(T*& window) {
    delete window;
    window = nullptr;
}
} // namespace

void destroywindows() {
    destroy(Form11);
    destroy(form10);
    destroy(Form9);
    destroy(Form8);
    destroy(Form7);
    destroy(AboutBox);
    destroy(Form6);
    destroy(Form5);
    destroy(Form4);
    destroy(Form3);
    destroy(Form1);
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
