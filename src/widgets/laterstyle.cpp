// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/laterstyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>
#include <optional>

namespace widgets {

namespace {

// A picture of the base style, asked of it at the first use.
class LaterIconEngine : public QIconEngine {
  public:
    LaterIconEngine(QStyle* style, QStyle::StandardPixmap which, const QStyleOption* option,
                    const QWidget* widget)
        : m_style(style), m_which(which), m_widget(const_cast<QWidget*>(widget)) {
        // The caller's option may be gone by the first drawing, so a copy is kept. Copying to the
        // base class drops derived fields, which is why LaterStyle::standardIcon passes only
        // SO_Default options here.
        if (option) m_option = *option;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override {
        // The copy takes over an already loaded icon too, so it doesn't ask the style again.
        auto* copy =
            new LaterIconEngine(m_style, m_which, m_option ? &*m_option : nullptr, m_widget);
        copy->m_icon = m_icon;
        return copy;
    }
    QString key() const override { return QStringLiteral("foldarium-later"); }
    // Only the real picture can answer this, so asking loads it.
    bool isNull() override { return icon().isNull(); }

  private:
    const QIcon& icon() {
        // Asked once, and the answer is kept even when it is a null icon.
        if (!m_icon)
            m_icon = m_style
                         ? m_style->standardIcon(m_which, m_option ? &*m_option : nullptr, m_widget)
                         : QIcon();
        return *m_icon;
    }

    // The icon can outlive the style and the widget: a destroyed one reads as null here, and
    // icon() then yields an empty icon or asks without a widget.
    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QPointer<QWidget> m_widget; // only read
    std::optional<QStyleOption> m_option;
    std::optional<QIcon> m_icon;
};

class LaterStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        // An option of a kind of its own would lose its kind in a copy.
        if (option && option->type != QStyleOption::SO_Default)
            return QProxyStyle::standardIcon(which, option, widget);
        // The engine gets the base style, not this one: asking this one would only return another
        // deferred icon, without end. The QIcon owns the engine.
        return QIcon(new LaterIconEngine(baseStyle(), which, option, widget));
    }
};

} // namespace

void deferstylepictures() {
    // Null without an application or with one that isn't a QApplication; there is no widget style
    // to wrap then.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (dynamic_cast<LaterStyle*>(QApplication::style())) return;
    // Given by name, the proxy creates a base style of its own and doesn't depend on the object
    // that setStyle replaces.
    QApplication::setStyle(new LaterStyle(QApplication::style()->name()));
}

} // namespace widgets
