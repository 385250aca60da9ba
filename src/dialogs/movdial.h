// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The move window: moves the selected document into another folder.
#include "dialogs/filingform.h"
#include "widgets/firstuse.h"

class TForm4 : public dialogs::FilingForm {
    Q_OBJECT
  public:
    explicit TForm4(QWidget* parent = nullptr);
};

extern widgets::FirstUse<TForm4> Form4; // made at its first use
