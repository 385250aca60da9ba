#include "dialogs/infodoc.h"

TForm7* Form7 = nullptr;

TForm7::TForm7(QWidget* parent) : dialogs::NodeForm(parent) {
    setupwindow(QStringLiteral("Form7"), QStringLiteral("Властивості документа"), 323, 266);
}
