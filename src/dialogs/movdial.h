#pragma once
// The move window: moves the selected document to another folder.
#include "platform/form.h"

class TForm4 : public platform::Form {
    Q_OBJECT
  public:
    explicit TForm4(QWidget* parent = nullptr);
};

extern TForm4* Form4;
