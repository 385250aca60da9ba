// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessories/about.h"

#include "widgets/labeleffect.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <qdrawutil.h>

// Builds the About window entirely in its constructor from fixed texts, a picture drawn from SVG
// and an effect label. Helpers in the unnamed namespace paint the bevelled panel, render the
// picture and make labels that fit their text. The picture and texts are children of Panel1, so
// their positions count from its corner and Qt deletes them with it. A click on the button and the
// Enter key end in the same Close call.
widgets::FirstUse<TAboutBox> AboutBox;

namespace {

// A panel in the window's colour with a lowered outer and a lowered inner bevel.
class BevelPanel : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Each bevel is one pixel wide and the second rectangle is one pixel smaller on each side,
        // so they lie next to each other: 417 by 209 outside, 415 by 207 inside.
        qDrawShadePanel(&p, rect(), palette(), true, 1);
        qDrawShadePanel(&p, rect().adjusted(1, 1, -1, -1), palette(), true, 1);
    }
};

// The picture at its own size, 175 × 143.
QPixmap aboutpicture() {
    QSvgRenderer svg(QStringLiteral(":/pictures/about.svg"));
    QPixmap picture(175, 143);
    // A new QPixmap has undefined pixels; without this fill, whatever the SVG leaves unpainted
    // would show garbage instead of the panel.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    svg.render(&p, QRectF(0, 0, 175, 143));
    return picture;
}

// The caller gives only a position: adjustSize takes the size from the text, so a text with a line
// break gets a taller label.
QLabel* label(const char* name, const QString& text, QWidget* parent, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : widgets::Form(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setAccessibleName(QStringLiteral("Про програму"));
    // A dialog frame that cannot be resized; the size is the client area's.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(432, 276);
    centreonscreen();

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 417, 209);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 169, 121);
    // Unscaled from the top-left corner: the right and bottom edges are cut off.
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label shows 169 by 121 of the 175 by 143 picture, so 6 columns and 22 rows are lost;
    // scaling would squeeze them in instead.
    Image1->setScaledContents(false);
    Image1->setPixmap(aboutpicture());

    LabelEffect1 = new widgets::TLabelEffect(QStringLiteral("QUILLBARROW"), Panel1);
    LabelEffect1->setObjectName(QStringLiteral("LabelEffect1"));
    LabelEffect1->setGeometry(184, 14, 225, 33);
    LabelEffect1->setFont(widgets::timesnewroman(20));
    LabelEffect1->setTextColour(widgets::colours::olive);
    LabelEffect1->setAlignment(Qt::AlignCenter);
    LabelEffect1->setTransparent(true);
    LabelEffect1->setEffect(widgets::TLabelEffect::Effect::Sunken);
    LabelEffect1->setScheme(widgets::TLabelEffect::Scheme::Gold);
    LabelEffect1->setHighlightColour(widgets::colours::yellow);

    Version = label("Version", QStringLiteral("Version 1.0 beta"), Panel1, 256, 54);
    Copyright =
        label("Copyright", QStringLiteral("© 2024 Foldarium\nЛіцензія GNU GPL 3 або новіша"),
              Panel1, 216, 94);
    Comments = new QLabel(QStringLiteral("Файловий менеджер для кінцевого користувача"), Panel1);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setWordWrap(true);
    Comments->move(56, 142);
    // The width is fixed before adjustSize because the height of wrapped text depends on it.
    Comments->setFixedWidth(247);
    Comments->adjustSize();
    Label1 = label("Label1", QStringLiteral("З питань роботи звертайтеся до адміністратора мережі"),
                   Panel1, 64, 174);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setAccessibleName(QStringLiteral("Закрити"));
    OKButton->setGeometry(143, 236, 170, 25);
    OKButton->setDefault(true);
    OKButton->setFocus();
    connect(OKButton, &QPushButton::clicked, this, [this] { Close(); });
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // OK is the default button: Enter presses it wherever the focus is.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through the button's clicked signal, so Enter and the mouse share one way to close.
        OKButton->click();
        return;
    }
    widgets::Form::keyPressEvent(event);
}
