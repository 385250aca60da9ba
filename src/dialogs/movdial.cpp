#include "dialogs/movdial.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent) : platform::Form(parent) {
    setupwindow(QStringLiteral("Form4"), QStringLiteral("Переміщення документів"), 544, 375);
}
