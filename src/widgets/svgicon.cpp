// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/svgicon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>

namespace widgets {

namespace {

// Draws one SVG file at the pixel size asked for and keeps each result. Both paint() and pixmap()
// end in scaledPixmap(), which looks in m_drawn first and renders only on a miss. The renderer is
// created at the first call that needs it, so making an icon reads no file.
class SvgIconEngine : public QIconEngine {
  public:
    explicit SvgIconEngine(QString path) : m_path(std::move(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // A 16x16 rect on a device of ratio 1.5 asks for 24x24 pixels, which drawPixmap fits back
        // into the rect, so the picture stays sharp.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels already; QIcon gives the picture its ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal) override {
        const QSize pixels = size;
        // The state is left out of the key because on and off look the same; a normal 32x32
        // picture is "32x32/0".
        const QString key =
            QStringLiteral("%1x%2/%3").arg(pixels.width()).arg(pixels.height()).arg(int(mode));
        if (const auto found = m_drawn.constFind(key); found != m_drawn.cend()) return *found;
        QPixmap picture(pixels);
        picture.fill(Qt::transparent);
        if (renderer().isValid()) {
            QPainter painter(&picture);
            renderer().render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
        // Only the disabled and selected looks go through the style, which needs a QApplication;
        // without one, or when the style returns nothing, the plain picture serves.
        if (mode != QIcon::Normal && mode != QIcon::Active &&
            qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            const QPixmap styled =
                QApplication::style()->generatedIconPixmap(mode, picture, &option);
            if (!styled.isNull()) picture = styled;
        }
        m_drawn.insert(key, picture);
        return picture;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // The copy takes only the path, then makes its own renderer and pictures.
    QIconEngine* clone() const override { return new SvgIconEngine(m_path); }
    QString key() const override { return QStringLiteral("foldarium-svg"); }
    bool isNull() override { return !renderer().isValid(); }

  private:
    QSvgRenderer& renderer() {
        if (!m_renderer) m_renderer = std::make_unique<QSvgRenderer>(m_path);
        return *m_renderer;
    }

    QString m_path;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QHash<QString, QPixmap> m_drawn;
};

} // namespace

QIcon svgicon(const QString& path) {
    return QIcon(new SvgIconEngine(path));
}

} // namespace widgets
