// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The copy window: copies the selected document into another folder.
#include "dialogs/filingform.h"
#include "widgets/firstuse.h"

class TForm3 : public dialogs::FilingForm {
    Q_OBJECT
  public:
    explicit TForm3(QWidget* parent = nullptr);
};

extern widgets::FirstUse<TForm3> Form3; // made at its first use
