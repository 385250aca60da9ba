#pragma once
// The rename window: a new description and file name for a document.
#include "dialogs/nodeform.h"

class TForm8 : public dialogs::NodeForm {
    Q_OBJECT
  public:
    explicit TForm8(QWidget* parent = nullptr);
};

extern TForm8* Form8;
