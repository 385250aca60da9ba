#include "accessories/servis.h"

TForm9* Form9 = nullptr;

TForm9::TForm9(QWidget* parent) : platform::Form(parent) {
    setupwindow(QStringLiteral("Form9"), QStringLiteral("Сервіс"), 428, 294);
}
