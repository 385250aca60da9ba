#pragma once
// The copy window: copies the selected document to another folder.
#include "dialogs/nodeform.h"

class TForm3 : public dialogs::NodeForm {
    Q_OBJECT
  public:
    explicit TForm3(QWidget* parent = nullptr);
};

extern TForm3* Form3;
