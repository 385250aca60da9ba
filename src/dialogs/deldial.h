#pragma once
// The delete window: deletes the selected document after confirmation.
#include "platform/form.h"

class TForm5 : public platform::Form {
    Q_OBJECT
  public:
    explicit TForm5(QWidget* parent = nullptr);
};

extern TForm5* Form5;
