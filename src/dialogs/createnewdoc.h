// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The create window: a new document in the selected folder, copied from one
// of its cabinet's templates. The combo box lists the templates; its text
// field is the new document's description.
#include "dialogs/nodeform.h"
#include "storage/filelist.h"
#include "widgets/firstuse.h"

#include <QStringList>

class QComboBox;
class QPushButton;

// The template paths of the create window: entry k is the file of the
// template whose description is the combo box's entry k.
extern QStringList templatelist;

class TForm11 : public dialogs::NodeForm {
    Q_OBJECT
  public:
    explicit TForm11(QWidget* parent = nullptr);

    // Creates the document from the template last chosen in the list, with
    // the text in the field, and closes; a refusal is told first. An error
    // keeps the window open.
    void Button1Click();

    QComboBox* ComboBox1;
    QPushButton* Button1;
    platform::TFileListBox FileListBox1; // the cabinet's templates, never shown

  protected:
    void FormActivate() override;
};

extern widgets::FirstUse<TForm11> Form11; // made at its first use
