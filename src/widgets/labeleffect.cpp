// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/labeleffect.h"

#include "widgets/form.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace widgets {

// Draws one line of text several times at small diagonal offsets, so that the copies beneath it
// look like relief or a cast shadow. The setters only store state and ask for a repaint;
// paintEvent then takes the copies' positions from highlightoffsets() and shadowoffsets(), which
// work them out from the effect, the depth and the two show flags. The depth also sets the margin
// in both sizeHint() and paintEvent, so those two must stay in step. The serif font is made apart
// from the label, which draws with whatever font the widget has.
QFont timesnewroman(int points) {
    // A static initialiser runs once, so repeated calls do not add the substitutes again.
    static const bool substituted = [] {
        QFont::insertSubstitutions(
            QStringLiteral("Times New Roman"),
            {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixelsforpoints(points));
    return font;
}

TLabelEffect::TLabelEffect(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    // Fills the highlight and shadow colours, which have no valid value until a scheme or a setter
    // gives them one.
    setScheme(Scheme::Steel);
    setAutoFillBackground(false);
}

void TLabelEffect::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    updateGeometry();
    update();
}

void TLabelEffect::setEffect(Effect effect) {
    m_effect = effect;
    // No updateGeometry() here: the size hint depends on the text, font and depth, not on the
    // effect.
    update();
}

QColor TLabelEffect::schemehighlight(Scheme scheme) {
    switch (scheme) {
    case Scheme::Steel:
        return QColor(0xDC, 0xE6, 0xF0);
    case Scheme::Gold:
        return QColor(0xFF, 0xE8, 0x8C);
    case Scheme::Custom:
        break;
    }
    // Custom has no colour of its own; setScheme() skips this call for it, so white only reaches a
    // direct caller.
    return Qt::white;
}

QColor TLabelEffect::schemeshadow(Scheme scheme) {
    switch (scheme) {
    case Scheme::Steel:
        return QColor(0x46, 0x50, 0x64);
    case Scheme::Gold:
        return QColor(0x80, 0x5A, 0x0A);
    case Scheme::Custom:
        break;
    }
    return Qt::gray;
}

int TLabelEffect::schemedepth(Scheme scheme) {
    return scheme == Scheme::Gold ? 2 : 1;
}

void TLabelEffect::setScheme(Scheme scheme) {
    m_scheme = scheme;
    if (scheme != Scheme::Custom) {
        m_highlight = schemehighlight(scheme);
        m_shadow = schemeshadow(scheme);
        m_depth = schemedepth(scheme);
    }
    updateGeometry();
    update();
}

void TLabelEffect::setHighlightColour(const QColor& colour) {
    // m_scheme stays as it was, so scheme() can still say Steel after a colour has been
    // overridden.
    m_highlight = colour;
    update();
}

void TLabelEffect::setShadowColour(const QColor& colour) {
    m_shadow = colour;
    update();
}

void TLabelEffect::setDepth(int pixels) {
    // Zero or a negative depth becomes 1, so the offset loops run at least once and the margins
    // never turn negative.
    m_depth = qMax(1, pixels);
    updateGeometry();
    update();
}

void TLabelEffect::setShowHighlight(bool show) {
    m_showhighlight = show;
    update();
}

void TLabelEffect::setShowShadow(bool show) {
    m_showshadow = show;
    update();
}

void TLabelEffect::setTextColour(const QColor& colour) {
    m_textcolour = colour;
    update();
}

void TLabelEffect::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void TLabelEffect::setTransparent(bool transparent) {
    m_transparent = transparent;
    update();
}

QList<QPoint> TLabelEffect::highlightoffsets() const {
    QList<QPoint> out;
    if (!m_showhighlight) return out;
    switch (m_effect) {
    case Effect::Raised:
        // Farthest copy first: depth 2 gives (-2, -2), then (-1, -1), one copy per pixel step,
        // which makes a solid edge.
        for (int k = m_depth; k >= 1; --k)
            out << QPoint(-k, -k);
        break;
    case Effect::Sunken:
        for (int k = m_depth; k >= 1; --k)
            out << QPoint(k, k);
        break;
    case Effect::Shadow:
        // One pixel whatever the depth; only the shadow moves with it in this effect.
        out << QPoint(-1, -1);
        break;
    }
    return out;
}

QList<QPoint> TLabelEffect::shadowoffsets() const {
    QList<QPoint> out;
    if (!m_showshadow) return out;
    switch (m_effect) {
    case Effect::Raised:
        for (int k = m_depth; k >= 1; --k)
            out << QPoint(k, k);
        break;
    case Effect::Sunken:
        // Mirrors the highlight's offsets for the same effect, so the two layers lie on opposite
        // sides of the text.
        for (int k = m_depth; k >= 1; --k)
            out << QPoint(-k, -k);
        break;
    case Effect::Shadow:
        // A cast shadow lies apart from the text, not as a solid extrusion.
        out << QPoint(m_depth, m_depth);
        break;
    }
    return out;
}

QSize TLabelEffect::sizeHint() const {
    const QFontMetrics metrics(font());
    // The depth on both sides: at depth 2 the label asks for 4 pixels more than the text each way.
    const int margin = 2 * m_depth;
    return QSize(metrics.horizontalAdvance(m_text) + margin, metrics.height() + margin);
}

void TLabelEffect::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_transparent) painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setFont(font());
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The text keeps clear of the edges by the depth, so neither layer is cut.
    const QRect area = rect().adjusted(m_depth, m_depth, -m_depth, -m_depth);
    // Keeps a text with line breaks on one line, matching the single line height in sizeHint().
    const int flags = int(m_alignment) | Qt::TextSingleLine;
    const auto layer = [&](const QColor& colour, const QList<QPoint>& offsets) {
        painter.setPen(colour);
        for (const QPoint& offset : offsets)
            painter.drawText(area.translated(offset), flags, m_text);
    };
    layer(m_shadow, shadowoffsets());
    layer(m_highlight, highlightoffsets());
    layer(m_textcolour, {QPoint(0, 0)});
}

} // namespace widgets
