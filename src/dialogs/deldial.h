#pragma once
// The delete window: deletes the selected document after confirmation.
#include "dialogs/nodeform.h"

class TForm5 : public dialogs::NodeForm {
    Q_OBJECT
  public:
    explicit TForm5(QWidget* parent = nullptr);
};

extern TForm5* Form5;
