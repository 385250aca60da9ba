// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box: a picture, the effect label, the version and fixed texts.
// OKButton, the default button, closes it (Enter does too). It changes nothing.
#include "widgets/firstuse.h"
#include "widgets/form.h"

class QLabel;
class QPushButton;

namespace widgets {
class TLabelEffect;
}

class TAboutBox : public widgets::Form {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QWidget* Panel1;
    QLabel* Image1;
    widgets::TLabelEffect* LabelEffect1;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QLabel* Label1;
    QPushButton* OKButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

extern widgets::FirstUse<TAboutBox> AboutBox; // made at its first use
