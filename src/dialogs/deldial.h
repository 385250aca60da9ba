// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The delete window: deletes the selected document after a question.
#include "dialogs/nodeform.h"
#include "widgets/firstuse.h"

class QLabel;
class QPushButton;

namespace widgets {
class TAnimate;
}

class TForm5 : public dialogs::NodeForm {
    Q_OBJECT
  public:
    explicit TForm5(QWidget* parent = nullptr);

    // Asks, erases the document's section and moves its file into the trash
    // (deletes it when opened with `permanently`), or tells why not; then
    // closes. Where the trash cannot take the file, asks once more whether
    // to delete it permanently. An error keeps the window open. Only a
    // delete into the trash leaves something to take back (takeundo()).
    void Button1Click();

    // Set by the main window for one opening (Shift+Delete).
    bool permanently = false;

    widgets::TAnimate* Animate1;
    QLabel* Label1;
    QPushButton* Button1;

  protected:
    // Shows the document's description.
    void FormActivate() override;
};

extern widgets::FirstUse<TForm5> Form5; // made at its first use
