#include "dialogs/createnewdoc.h"

TForm11* Form11 = nullptr;

TForm11::TForm11(QWidget* parent) : platform::Form(parent) {
    setupwindow(QStringLiteral("Form11"), QStringLiteral("Створення нового документа"), 588, 264);
}
