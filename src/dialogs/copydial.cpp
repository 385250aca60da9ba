// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/copydial.h"

// Supplies the copy window's texts, layout and filing operation as one constant design and passes
// it to the shared filing form, so the window itself adds nothing here beyond handing that design
// to its base.
widgets::FirstUse<TForm3> Form3;

namespace {

const dialogs::FilingDesign copydesign{
    .objectname = QStringLiteral("Form3"),
    .caption = QStringLiteral("Копіювання документів"),
    .panelheight = 97,
    .labelat = {16, 8},
    .labelalignment = Qt::AlignHCenter,
    .animateat = {120, 32},
    .editablepicker = false,
    .pickertooltip = QStringLiteral("Вибери папку для копіювання в неї документа"),
    .verb = QStringLiteral(" Копіювати в "),
    .failure = QStringLiteral("ПОМИЛКА КОПІЮВАННЯ"),
    .operation = operations::copydocument,
};

} // namespace

TForm3::TForm3(QWidget* parent) : dialogs::FilingForm(copydesign, parent) {}
