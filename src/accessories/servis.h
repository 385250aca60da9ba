#pragma once
// The service window: an analog clock, a month calendar and a calculator. It
// reads and writes no file; its controls keep their state between openings.
#include "platform/calculator.h"
#include "platform/form.h"

class QPushButton;

namespace platform {
class TClock;
class TMonthCalendar;
} // namespace platform

class TForm9 : public platform::Form {
    Q_OBJECT
  public:
    explicit TForm9(QWidget* parent = nullptr);

    void Button1Click();

    platform::TClock* Clock1;
    platform::TMonthCalendar* MonthCalendar1;
    QPushButton* Button1;
    platform::TRxCalculator RxCalculator1;

  protected:
    void FormActivate() override;
};

extern TForm9* Form9;
