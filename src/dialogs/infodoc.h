#pragma once
// The properties window: kind, description and path of the selected node.
#include "platform/form.h"

class TForm7 : public platform::Form {
    Q_OBJECT
  public:
    explicit TForm7(QWidget* parent = nullptr);
};

extern TForm7* Form7;
