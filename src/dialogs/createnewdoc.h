#pragma once
// The create window: a new document in a folder from a cabinet template.
#include "platform/form.h"

class TForm11 : public platform::Form {
    Q_OBJECT
  public:
    explicit TForm11(QWidget* parent = nullptr);
};

extern TForm11* Form11;
