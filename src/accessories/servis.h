// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service window: an analog clock, a month calendar and a calculator. It
// reads and writes no file; its controls keep their state between openings.
#include "widgets/calculator.h"
#include "widgets/firstuse.h"
#include "widgets/form.h"

class QPushButton;

namespace widgets {
class TClock;
class TMonthCalendar;
} // namespace widgets

class TForm9 : public widgets::Form {
    Q_OBJECT
  public:
    explicit TForm9(QWidget* parent = nullptr);

    void Button1Click();

    widgets::TClock* Clock1;
    widgets::TMonthCalendar* MonthCalendar1;
    QPushButton* Button1;
    widgets::TRxCalculator RxCalculator1;

  protected:
    void FormActivate() override;
};

extern widgets::FirstUse<TForm9> Form9; // made at its first use
