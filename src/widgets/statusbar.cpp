// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/statusbar.h"

#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

namespace widgets {

namespace {
constexpr int gap = 2;
}

// Panels are placed by hand: like the status bars users know, a narrow window
// cuts the last panels off instead of growing to fit them.
TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

int TStatusBar::addpanel(const QString& text, int width, Qt::Alignment alignment) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("Panel%1").arg(m_panels.size()));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setTextFormat(Qt::PlainText);
    m_panels.push_back(label);
    m_widths.push_back(width);
    m_alignments.push_back(alignment);
    m_fits.emplace_back();
    place();
    return int(m_panels.size()) - 1;
}

QString TStatusBar::text(int panel) const {
    return m_panels.at(size_t(panel))->text();
}
void TStatusBar::settext(int panel, const QString& text) {
    m_panels.at(size_t(panel))->setText(text);
    align(size_t(panel));
}

// A text wider than its panel starts at the left edge, so its beginning (the
// date, say) stays readable and only its end is cut.
void TStatusBar::align(size_t i) {
    QLabel* label = m_panels[i];
    const int room = label->contentsRect().width() - 2 * label->margin();
    const bool fits = label->fontMetrics().horizontalAdvance(label->text()) <= room;
    label->setAlignment(fits ? m_alignments[i] : Qt::AlignLeft | Qt::AlignVCenter);
}
int TStatusBar::panelwidth(int panel) const {
    const size_t i = size_t(panel);
    const QLabel* label = m_panels.at(i);
    int needed = 0;
    for (const QString& text : m_fits[i])
        needed = std::max(needed, label->fontMetrics().horizontalAdvance(text));
    if (needed > 0) {
        // The frame, the margins and the indent a framed label keeps, on both sides.
        needed += 2 * (label->frameWidth() + label->margin()) +
                  label->fontMetrics().horizontalAdvance(QLatin1Char('x')) + gap;
    }
    return std::max(m_widths[i], needed);
}

void TStatusBar::fitpanel(int panel, const QStringList& texts) {
    m_fits.at(size_t(panel)) = texts;
    place();
}

void TStatusBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) place();
}

void TStatusBar::setpanelwidth(int panel, int width) {
    m_widths.at(size_t(panel)) = width;
    place();
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void TStatusBar::place() {
    int x = 0;
    for (size_t i = 0; i < m_panels.size(); ++i) {
        const int width = panelwidth(int(i));
        m_panels[i]->setGeometry(x, gap, width - gap, height() - gap);
        align(i);
        x += width;
    }
}

} // namespace widgets
