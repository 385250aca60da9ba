#include "dialogs/deldial.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent) : dialogs::NodeForm(parent) {
    setupwindow(QStringLiteral("Form5"), QStringLiteral("Знищення документа"), 544, 271);
}
