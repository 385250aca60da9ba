// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The notice window, made at start-up and never shown.
#include "widgets/firstuse.h"
#include "widgets/form.h"

class QLabel;

class Tform10 : public widgets::Form {
    Q_OBJECT
  public:
    explicit Tform10(QWidget* parent = nullptr);
    QLabel* Label1;
};

extern widgets::FirstUse<Tform10> form10; // made at its first use
