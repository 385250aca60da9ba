#include "dialogs/createnewdoc.h"

QStringList templatelist;
TForm11* Form11 = nullptr;

TForm11::TForm11(QWidget* parent) : dialogs::NodeForm(parent) {
    setupwindow(QStringLiteral("Form11"), QStringLiteral("Створення нового документа"), 588, 264);
}
