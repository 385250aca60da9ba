#pragma once
// The About box.
#include "platform/form.h"

class TAboutBox : public platform::Form {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* parent = nullptr);
};

extern TAboutBox* AboutBox;
