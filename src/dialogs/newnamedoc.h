#pragma once
// The rename window: a new description and file name for a document.
#include "platform/form.h"

class TForm8 : public platform::Form {
    Q_OBJECT
  public:
    explicit TForm8(QWidget* parent = nullptr);
};

extern TForm8* Form8;
