#include "dialogs/newnamedoc.h"

TForm8* Form8 = nullptr;

TForm8::TForm8(QWidget* parent) : dialogs::NodeForm(parent) {
    setupwindow(QStringLiteral("Form8"), QStringLiteral("Зміна назви документа"), 550, 201);
    // This one is placed, not centred.
    move(185, 200);
}
