// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The copy window: copies the selected document into another folder.
#include "dialogs/filingform.h"

class TForm3 : public dialogs::FilingForm {
    Q_OBJECT
  public:
    explicit TForm3(QWidget* parent = nullptr);
};

extern TForm3* Form3;
