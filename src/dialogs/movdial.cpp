#include "dialogs/movdial.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent) : dialogs::NodeForm(parent) {
    setupwindow(QStringLiteral("Form4"), QStringLiteral("Переміщення документів"), 544, 375);
}
