// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessories/waitform.h"

#include "widgets/formlabels.h"

#include <QLabel>

// Sets up a small notice window whose one label, in red, says that the program will go on in a
// minute.
widgets::FirstUse<Tform10> form10;

Tform10::Tform10(QWidget* parent) : widgets::Form(parent) {
    // CustomizeWindowHint drops the default title bar buttons, leaving just the title.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setupwindow(QStringLiteral("form10"), QStringLiteral("form10"), 597, 89);
    setAccessibleName(QStringLiteral("Повідомлення"));
    Label1 = new QLabel(QStringLiteral("За хвилину роботу програми буде продовжено"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(40, 16, 482, 24);
    Label1->setFont(widgets::formfontof(14, true, true));
    Label1->setStyleSheet(QStringLiteral("color: red"));
    Label1->adjustSize();
}
