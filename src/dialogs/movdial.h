#pragma once
// The move window: moves the selected document to another folder.
#include "dialogs/nodeform.h"

class TForm4 : public dialogs::NodeForm {
    Q_OBJECT
  public:
    explicit TForm4(QWidget* parent = nullptr);
};

extern TForm4* Form4;
