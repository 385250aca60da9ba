#pragma once
// The service window: a clock, a month calendar and a calculator.
#include "platform/form.h"

class TForm9 : public platform::Form {
    Q_OBJECT
  public:
    explicit TForm9(QWidget* parent = nullptr);
};

extern TForm9* Form9;
