// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The properties window: kind, description and path of the selected node,
// and for a document its file's date and size. It changes nothing.
#include "dialogs/nodeform.h"
#include "widgets/firstuse.h"

class QLabel;
class QPushButton;

namespace widgets {
class TLabelEffect;
}

class TForm7 : public dialogs::NodeForm {
    Q_OBJECT
  public:
    explicit TForm7(QWidget* parent = nullptr);

    // "<n> b" below 1000 bytes, otherwise the whole thousands and " Kb".
    static QString sizetext(qint64 bytes);

    void Button1Click();

    widgets::TLabelEffect* LabelEffect1;
    QLabel* Label1; // description
    QLabel* Label2; // path
    QLabel* Label6; // "Документ створено"
    QLabel* Label3; // the file's date
    QLabel* Label5; // "Розмір документа"
    QLabel* Label4; // the file's size
    QPushButton* Button1;

  protected:
    void FormActivate() override;
    void FormClose() override;

  private:
    void showdocumentlines(bool show);
};

extern widgets::FirstUse<TForm7> Form7; // made at its first use
