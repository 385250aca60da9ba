// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/formlabels.h"

#include "widgets/form.h"

namespace widgets {

// Makes labels whose size follows their text: makelabel ends in settext, so the first text and
// later ones are fitted the same way.
QFont formfontof(int points, bool bold, bool italic) {
    QFont font = widgets::formfont();
    // Replaces the 8 points from formfont(): 8 gives (768 + 36) / 72, so 11 pixels.
    font.setPixelSize(widgets::pixelsforpoints(points));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QLabel* makelabel(QWidget* parent, const QString& objectname, QPoint at,
                  const std::optional<QFont>& font, const QString& text) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectname);
    label->setTextFormat(Qt::PlainText);
    if (font) label->setFont(*font);
    label->move(at);
    // Comes after the font, since adjustSize() measures with it.
    settext(label, text);
    return label;
}

void settext(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

} // namespace widgets
