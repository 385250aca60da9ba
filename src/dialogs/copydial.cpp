#include "dialogs/copydial.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : dialogs::NodeForm(parent) {
    setupwindow(QStringLiteral("Form3"), QStringLiteral("Копіювання документів"), 544, 375);
}
