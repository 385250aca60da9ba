/*
 * Shows a row of sunken, fixed-width text panels, each read and changed through the index addpanel
 * returned for it.
 */
#include "platform/statusbar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace platform {

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
}

int TStatusBar::addpanel(const QString& text, int width, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("Panel%1").arg(m_panels.size()));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(alignment);
    // Tags in a text show as typed instead of being taken as rich text.
    label->setTextFormat(Qt::PlainText);
    // Fixed, so a long description never widens the window.
    label->setFixedWidth(width);
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // The constructor's stretch stays last and takes the spare width: with two panels count() is
    // 3, so the third goes in at 2.
    layout->insertWidget(layout->count() - 1, label);
    m_panels.push_back(label);
    return int(m_panels.size()) - 1;
}

QString TStatusBar::text(int panel) const { return m_panels.at(size_t(panel))->text(); }
void TStatusBar::settext(int panel, const QString& text) { m_panels.at(size_t(panel))->setText(text); }
// setFixedWidth sets minimum and maximum alike, so the minimum is the width asked for, even before
// any layout pass.
int TStatusBar::panelwidth(int panel) const { return m_panels.at(size_t(panel))->minimumWidth(); }
void TStatusBar::setpanelwidth(int panel, int width) { m_panels.at(size_t(panel))->setFixedWidth(width); }

} // namespace platform
