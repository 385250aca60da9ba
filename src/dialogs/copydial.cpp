#include "dialogs/copydial.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : platform::Form(parent) {
    setupwindow(QStringLiteral("Form3"), QStringLiteral("Копіювання документів"), 544, 375);
}
