// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/infodoc.h"

#include "platform/datetime.h"
#include "storage/filestamp.h"
#include "widgets/dispatch.h"
#include "widgets/formlabels.h"
#include "widgets/labeleffect.h"

#include <QLabel>
#include <QPushButton>

// Builds the properties window once and refills it from the selected node at each opening.
// FormActivate takes the kind, description and path from the main tree and pathlist, and for a
// document (level 2) also asks the disk for the file's date and size. The four labels for these
// are hidden by the constructor and again at each close, so an opening for a cabinet or a folder
// starts without them.
widgets::FirstUse<TForm7> Form7;

TForm7::TForm7(QWidget* parent) : dialogs::NodeForm(parent) {
    setupwindow(QStringLiteral("Form7"), QStringLiteral("Властивості документа"), 323, 266);
    using namespace widgets;

    LabelEffect1 = new widgets::TLabelEffect(QString(), this);
    LabelEffect1->setObjectName(QStringLiteral("LabelEffect1"));
    LabelEffect1->setGeometry(72, 8, 142, 33);
    LabelEffect1->setFont(widgets::timesnewroman(20));
    LabelEffect1->setTextColour(widgets::colours::teal);
    LabelEffect1->setEffect(widgets::TLabelEffect::Effect::Shadow);
    LabelEffect1->setScheme(widgets::TLabelEffect::Scheme::Steel);
    LabelEffect1->setShadowColour(widgets::colours::navy);
    LabelEffect1->setDepth(2);
    LabelEffect1->setShowHighlight(false);

    Label1 = makelabel(this, QStringLiteral("Label1"), {16, 48}, formfontof(10, true, true));
    Label2 = makelabel(this, QStringLiteral("Label2"), {16, 80});
    Label6 = makelabel(this, QStringLiteral("Label6"), {8, 104}, formfontof(10, true),
                       QStringLiteral("Документ створено"));
    Label3 = makelabel(this, QStringLiteral("Label3"), {176, 104});
    Label5 = makelabel(this, QStringLiteral("Label5"), {8, 136}, formfontof(10, true),
                       QStringLiteral("Розмір документа"));
    Label4 = makelabel(this, QStringLiteral("Label4"), {176, 136});
    showdocumentlines(false);

    Button1 = new QPushButton(QStringLiteral("ОК"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(112, 176, 75, 25);
    connect(Button1, &QPushButton::clicked, this, widgets::guarded([this] { Button1Click(); }));
}

// The division drops the remainder: 999 gives "999 b", 1000 gives "1 Kb" and 1999 still gives "1
// Kb".
QString TForm7::sizetext(qint64 bytes) {
    if (bytes >= 1000) return QString::number(bytes / 1000) + QStringLiteral(" Kb");
    return QString::number(bytes) + QStringLiteral(" b");
}

void TForm7::showdocumentlines(bool show) {
    for (QLabel* label : {Label3, Label4, Label5, Label6})
        label->setVisible(show);
}

void TForm7::FormActivate() {
    const int i = node();
    // The node is -1 outside ShowModalFor. Leaving here keeps nodetext(), which raises an error
    // when no tree is set, and the pathlist lookup from being reached.
    if (i < 0) return;
    widgets::settext(Label1, nodetext());
    widgets::settext(Label2, pathlist.at(i));
    static const QString kinds[] = {QStringLiteral("Шафа"), QStringLiteral("Папка"),
                                    QStringLiteral("Документ")};
    const int level = nodelevel();
    // The level is the index into the three kinds, so it is checked first; any other level would
    // read past the array, and here it just leaves the heading as it was.
    if (level >= 0 && level <= 2) LabelEffect1->setText(kinds[level]);
    if (level != 2) return;
    showdocumentlines(true);
    // Emptied first: when the file is gone the lines stay blank rather than
    // showing the document looked at before.
    widgets::settext(Label3, QString());
    widgets::settext(Label4, QString());
    const QString file = pathlist.at(i);
    widgets::settext(Label3, platform::datetimetext(platform::filestamp(file)));
    widgets::settext(Label4, sizetext(platform::filebytes(file)));
}

void TForm7::Button1Click() {
    Close();
}

void TForm7::FormClose() {
    showdocumentlines(false);
}
