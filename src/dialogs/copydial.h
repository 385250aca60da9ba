#pragma once
// The copy window: copies the selected document to another folder.
#include "platform/form.h"

class TForm3 : public platform::Form {
    Q_OBJECT
  public:
    explicit TForm3(QWidget* parent = nullptr);
};

extern TForm3* Form3;
