// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/deldial.h"

#include "widgets/formlabels.h"

#include "operations/operations.h"
#include "widgets/animate.h"
#include "widgets/dispatch.h"
#include "widgets/msgbox.h"

#include <QLabel>
#include <QPushButton>

// Confirms and carries out the deletion of the selected document, to the trash or permanently.
// Activation refreshes the label from the current node; the button asks, deletes and passes the
// final outcome to keepundo before closing. When the trash attempt reports notrash, a second
// question decides whether a permanent deletion follows.
widgets::FirstUse<TForm5> Form5;

TForm5::TForm5(QWidget* parent) : dialogs::NodeForm(parent) {
    setupwindow(QStringLiteral("Form5"), QStringLiteral("Знищення документа"), 544, 271);

    Animate1 = new widgets::TAnimate(this);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    Animate1->setGeometry(88, 16, 304, 60);
    Animate1->setcommonavi(widgets::TAnimate::CommonAvi::DeleteFile);
    Animate1->setstopframe(24);
    Animate1->setactive(true);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->move(8, 112);
    Label1->setFont(widgets::formfontof(14));

    Button1 = new QPushButton(QStringLiteral("ЗНИЩИТИ ДОКУМЕНТ"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(32, 184, 433, 25);
    Button1->setToolTip(QStringLiteral("Натисни для початку знищення документа"));
    connect(Button1, &QPushButton::clicked, this, widgets::guarded([this] { Button1Click(); }));
}

void TForm5::FormActivate() {
    Label1->setText(nodetext());
    Label1->adjustSize();
}

void TForm5::Button1Click() {
    const QString question = nodetext() + QStringLiteral("\r Документ буде знищено");
    // The level is tested first, so a node at another level gets no question: the window just
    // closes, as it does after No.
    if (nodelevel() == 2 &&
        widgets::messagebox(widgets::BoxKind::Warning, widgets::BoxButtons::YesNo, question) ==
            widgets::BoxResult::Yes) {
        // Taken once, so that a second attempt is made on the same document as the first.
        const operations::DocumentRef doc = nodedocument();
        using operations::DeleteMode;
        operations::DeleteOutcome outcome = operations::deletedocument(
            doc, nodetext(), permanently ? DeleteMode::Permanently : DeleteMode::ToTrash);
        if (outcome.notrash &&
            widgets::messagebox(widgets::BoxKind::Warning, widgets::BoxButtons::YesNo,
                                nodetext() + QLatin1Char('\r') + outcome.refusal) ==
                widgets::BoxResult::Yes)
            outcome = operations::deletedocument(doc, nodetext(), DeleteMode::Permanently);
        // With notrash still set, the refusal was already shown in the second question and is not
        // repeated. A refusal without it, from either attempt, is told here.
        if (!outcome.done() && !outcome.notrash) widgets::warning(outcome.refusal);
        keepundo(outcome);
    }
    Close();
}
