#pragma once
// The delete window: deletes the selected document after a question.
#include "dialogs/nodeform.h"

class QLabel;
class QPushButton;

namespace widgets {
class TAnimate;
}

class TForm5 : public dialogs::NodeForm {
    Q_OBJECT
  public:
    explicit TForm5(QWidget* parent = nullptr);

    // Asks, deletes the document's file and section, or tells why not; then
    // closes. An error keeps the window open.
    void Button1Click();

    widgets::TAnimate* Animate1;
    QLabel* Label1;
    QPushButton* Button1;

  protected:
    // Shows the document's description.
    void FormActivate() override;
};

extern TForm5* Form5;
