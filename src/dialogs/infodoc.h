#pragma once
// The properties window: kind, description and path of the selected node.
#include "dialogs/nodeform.h"

class TForm7 : public dialogs::NodeForm {
    Q_OBJECT
  public:
    explicit TForm7(QWidget* parent = nullptr);
};

extern TForm7* Form7;
