#pragma once
// The create window: a new document in a folder from a cabinet template.
#include "dialogs/nodeform.h"

#include <QStringList>

// The template paths of the create window: entry k is the file of the
// template whose description is the combo box's entry k.
extern QStringList templatelist;

class TForm11 : public dialogs::NodeForm {
    Q_OBJECT
  public:
    explicit TForm11(QWidget* parent = nullptr);
};

extern TForm11* Form11;
