// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/movdial.h"

// Sets up the shared filing window for moving: movedesign carries its texts, its layout and the
// operation, movedocument, which the base runs once the user agrees.
widgets::FirstUse<TForm4> Form4;

namespace {

// In the question the verb stands between the document's description and "cabinet\folder".
const dialogs::FilingDesign movedesign{
    .objectname = QStringLiteral("Form4"),
    .caption = QStringLiteral("Переміщення документів"),
    .panelheight = 113,
    .labelat = {24, 8},
    .labelalignment = Qt::AlignLeft,
    .animateat = {128, 40},
    .editablepicker = true,
    .pickertooltip = QStringLiteral("Вибери папку для переміщення документа"),
    .verb = QStringLiteral(" Перемістити в "),
    .failure = QStringLiteral("ПОМИЛКА ПЕРЕМІЩЕННЯ"),
    .operation = operations::movedocument,
};

} // namespace

TForm4::TForm4(QWidget* parent) : dialogs::FilingForm(movedesign, parent) {}
