// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rename window: a new description, and with it a new file name, for the
// selected document. Every way of closing carries out a change of the text;
// closing with the text unchanged changes nothing. Escape is the one cancel:
// it puts the old text back and closes, so nothing changes.
#include "dialogs/nodeform.h"
#include "widgets/firstuse.h"

class QLabel;
class QLineEdit;

namespace widgets {
class TLabelEffect;
}

class TForm8 : public dialogs::NodeForm {
    Q_OBJECT
  public:
    explicit TForm8(QWidget* parent = nullptr);

    // Enter (13) closes the window; other characters go into the field.
    void Edit1KeyPress(int key);
    // Escape: leaves the window without any change.
    void cancel();

    widgets::TLabelEffect* LabelEffect2;
    QLabel* Label1; // the old description
    widgets::TLabelEffect* LabelEffect1;
    QLineEdit* Edit1;

  protected:
    void FormActivate() override;
    // A refused rename is told and the window closes with nothing changed; an
    // error (DOC.INI cannot be written) keeps it open.
    void FormClose() override;
};

extern widgets::FirstUse<TForm8> Form8; // made at its first use
