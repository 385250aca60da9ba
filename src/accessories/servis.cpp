// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessories/servis.h"

#include "widgets/clock.h"
#include "widgets/dispatch.h"
#include "widgets/monthcalendar.h"

#include <QPushButton>

widgets::FirstUse<TForm9> Form9;

TForm9::TForm9(QWidget* parent) : widgets::Form(parent) {
    setupwindow(QStringLiteral("Form9"), QStringLiteral("Сервіс"), 428, 294);

    Clock1 = new widgets::TClock(this);
    Clock1->setObjectName(QStringLiteral("Clock1"));
    Clock1->setGeometry(16, 8, 185, 185);
    Clock1->setSecArrow(true);

    MonthCalendar1 = new widgets::TMonthCalendar(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setGeometry(224, 8, 176, 193);

    Button1 = new QPushButton(QStringLiteral("Калькулятор"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(16, 216, 169, 25);
    connect(Button1, &QPushButton::clicked, this, widgets::guarded([this] { Button1Click(); }));
}

void TForm9::FormActivate() {
    // The program may have run past midnight since the last opening.
    MonthCalendar1->refreshtoday();
}

void TForm9::Button1Click() {
    // Neither the value nor the way the dialog closed is used here.
    RxCalculator1.Execute(this);
}
