// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The new-folder window: asks for the description of a new folder. Every way
// of closing hands the typed text to newfoldname, but Escape, the one cancel:
// it closes the window leaving newfoldname as it was, and cancelled() says so.
#include "widgets/firstuse.h"
#include "widgets/form.h"

#include <QString>

// The description typed into the new-folder window, set when it closes.
extern QString newfoldname;

class QLabel;
class QLineEdit;

class TForm6 : public widgets::Form {
    Q_OBJECT
  public:
    explicit TForm6(QWidget* parent = nullptr);

    // Enter (13) closes the window; other characters go into the field.
    void Edit1KeyPress(int key);
    // Escape: closes the window without handing anything over.
    void cancel();
    // Whether the last opening ended with Escape.
    bool cancelled() const { return m_cancelled; }

    QLabel* Label1;
    QLineEdit* Edit1;

  protected:
    void FormActivate() override;
    void FormClose() override;

  private:
    bool m_cancelled = false;
};

extern widgets::FirstUse<TForm6> Form6; // made at its first use
