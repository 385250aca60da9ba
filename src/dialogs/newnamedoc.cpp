// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/newnamedoc.h"

#include "operations/operations.h"
#include "platform/datetime.h"
#include "widgets/dispatch.h"
#include "widgets/formlabels.h"
#include "widgets/labeleffect.h"
#include "widgets/msgbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

// Renames the selected document from the text left in the field when the window closes.
// FormActivate puts the current description into both Label1 and Edit1, and FormClose calls the
// rename only when the two differ. Enter merely closes the window, while cancel() first makes the
// two texts equal, so the same FormClose then finds nothing to do. Label1 is thus also the record
// of the old text, and must not change while the window is open.
widgets::FirstUse<TForm8> Form8;

namespace {

widgets::TLabelEffect* effectlabel(QWidget* parent, const QString& name, const QString& text,
                                   const QRect& place, const QColor& colour) {
    auto* label = new widgets::TLabelEffect(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setFont(widgets::timesnewroman(20));
    label->setTextColour(colour);
    return label;
}

} // namespace

TForm8::TForm8(QWidget* parent) : dialogs::NodeForm(parent) {
    setupwindow(QStringLiteral("Form8"), QStringLiteral("Зміна назви документа"), 550, 201);
    // This one is placed, not centred.
    placeat(185, 200);
    using widgets::TLabelEffect;

    // The first letter is the Latin C, as it always was.
    LabelEffect2 =
        effectlabel(this, QStringLiteral("LabelEffect2"), QStringLiteral("Cтара назва документа"),
                    {16, 8, 281, 33}, widgets::colours::olive);
    LabelEffect2->setScheme(TLabelEffect::Scheme::Gold);
    LabelEffect2->setHighlightColour(widgets::colours::yellow);

    Label1 =
        widgets::makelabel(this, QStringLiteral("Label1"), {16, 56}, widgets::formfontof(10, true));

    LabelEffect1 =
        effectlabel(this, QStringLiteral("LabelEffect1"), QStringLiteral("Нова назва документа"),
                    {8, 80, 273, 33}, widgets::colours::teal);
    LabelEffect1->setScheme(TLabelEffect::Scheme::Steel);
    LabelEffect1->setHighlightColour(widgets::colours::aqua);
    LabelEffect1->setShadowColour(widgets::colours::navy);
    LabelEffect1->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("Нова назва документа"));
    Edit1->setGeometry(24, 128, 489, Edit1->sizeHint().height());
    Edit1->setToolTip(QStringLiteral("Ввід нової назви документа"));
    // returnPressed carries no key code, so Enter's 13 is passed by hand.
    connect(Edit1, &QLineEdit::returnPressed, this,
            widgets::guarded([this] { Edit1KeyPress(13); }));
    auto* escape = new QShortcut(Qt::Key_Escape, this);
    // With the window as its context, Escape reaches cancel() whichever widget of the window has
    // the focus.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, widgets::guarded([this] { cancel(); }));
}

void TForm8::cancel() {
    // With the old text back, closing is no change.
    Edit1->setText(Label1->text());
    Close();
}

void TForm8::FormActivate() {
    widgets::settext(Label1, nodetext());
    Edit1->setText(nodetext());
}

void TForm8::Edit1KeyPress(int key) {
    if (key == 13) Close();
}

void TForm8::FormClose() {
    // The comparison is exact: a changed letter case or an added space at the end already counts
    // as a new name.
    if (Edit1->text() == Label1->text()) return;
    // For a cabinet or a folder the typed text is dropped without a message.
    if (nodelevel() != 2) return;
    // The node can still be read here, since ShowModalFor forgets it only after ShowModal() has
    // returned.
    const operations::Outcome outcome =
        operations::renamedocument(nodedocument(), nodetext(), Edit1->text(), platform::now());
    keepundo(outcome);
    if (!outcome.done()) warnrefused(outcome, QStringLiteral("ПОМИЛКА ЗМІНИ НАЗВИ"));
}
