#pragma once
// The new-folder window: asks for the description of a new folder. There is
// no cancel: every way of closing hands the typed text to newfoldname.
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

    QLabel* Label1;
    QLineEdit* Edit1;

  protected:
    void FormClose() override;
};

extern TForm6* Form6;
