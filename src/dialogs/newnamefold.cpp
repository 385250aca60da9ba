// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/newnamefold.h"

#include "widgets/formlabels.h"

#include "widgets/dispatch.h"

#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

// Asks for a new folder's name and leaves it in newfoldname, which carries the answer out of the
// window. Enter closes the window and FormClose copies the field; cancel() sets m_cancelled before
// it closes, so that FormClose skips the copy.
QString newfoldname;
widgets::FirstUse<TForm6> Form6;

TForm6::TForm6(QWidget* parent) : widgets::Form(parent) {
    setupwindow(QStringLiteral("Form6"), QStringLiteral("Ввід назви нової пакки з документами"),
                544, 136);

    Label1 = new QLabel(QStringLiteral("НАЗВА НОВОЇ ПАПКИ"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(136, 16, 217, 24);
    Label1->setFont(widgets::formfontof(14, true));
    Label1->adjustSize(); // a label fits its text, whatever font stands in

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("Назва нової папки"));
    Edit1->setGeometry(16, 72, 497, Edit1->sizeHint().height());
    Edit1->setToolTip(QStringLiteral("Набери по буквах назву нової папка"));
    connect(Edit1, &QLineEdit::returnPressed, this,
            widgets::guarded([this] { Edit1KeyPress(13); }));
    auto* escape = new QShortcut(Qt::Key_Escape, this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, widgets::guarded([this] { cancel(); }));
}

void TForm6::FormActivate() {
    // The flag outlives an opening: left set by an earlier Escape, it would make the next close
    // drop the typed text. Edit1 is not emptied here.
    m_cancelled = false;
}

void TForm6::cancel() {
    m_cancelled = true;
    Close();
}

void TForm6::Edit1KeyPress(int key) {
    if (key == 13) Close();
}

void TForm6::FormClose() {
    if (m_cancelled) return;
    // Handed over as typed, neither trimmed nor checked, so an empty field gives an empty name.
    newfoldname = Edit1->text();
}
