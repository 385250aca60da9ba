// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures drawn from SVG by our own engine, and the style's pictures loaded
// when first drawn: each looks exactly as Qt's own way draws it.
#include "app/images.h"
#include "widgets/laterstyle.h"
#include "widgets/svgicon.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The expected picture, made by QSvgRenderer straight onto an image. The fill is needed because a
// new QImage holds uninitialised pixels, which would show through wherever the SVG paints nothing.
QImage rendered(const QString& path, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(path).render(&painter, QRectF(0, 0, size, size));
    return image;
}

TEST(SvgIcon, DrawsTheSvgAtTheSizeAskedForAndScreenScale) {
    app::toolbarimages(); // the resources registered
    const QString path = QStringLiteral(":/icons/tree0.svg");
    const QIcon icon = widgets::svgicon(path);
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32}) {
        // Images of different formats do not compare equal, so the pixmap's image is first brought
        // to the format that rendered() uses.
        const QImage drawn =
            icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(drawn, rendered(path, size)) << size;
    }
    // A size of 16 at scale 2 must give 32 by 32 real pixels marked with ratio 2, not a 16 pixel
    // picture stretched.
    const QPixmap twice = icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(twice.size(), QSize(32, 32));
    EXPECT_EQ(twice.devicePixelRatio(), 2.0);
    // The disabled look is the style's.
    EXPECT_NE(icon.pixmap(16, QIcon::Disabled).toImage(), icon.pixmap(16).toImage());
    EXPECT_TRUE(widgets::svgicon(QStringLiteral(":/icons/none.svg")).isNull());
}

TEST(LaterStyle, TheStylesPicturesLookAsTheStyleDrawsThem) {
    // Taken before the style is wrapped; it serves later to check what the proxy wraps and to
    // create a second style of the same kind.
    const QString name = QApplication::style()->name();
    widgets::deferstylepictures();
    QStyle* deferring = QApplication::style();
    // A second call must leave the same style object in place, not wrap the proxy in another
    // proxy.
    widgets::deferstylepictures(); // once
    EXPECT_EQ(QApplication::style(), deferring);
    const auto* proxy = qobject_cast<QProxyStyle*>(deferring);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->baseStyle()->name(), name); // the same style underneath
    // A separate instance that does not go through the proxy, so its icons are the expected ones.
    const std::unique_ptr<QStyle> base(QStyleFactory::create(name));
    ASSERT_TRUE(base);
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_MessageBoxWarning, QStyle::SP_ToolBarHorizontalExtensionButton,
          QStyle::SP_LineEditClearButton}) {
        // The deferred icon must already report itself as not null before anything is drawn from
        // it; pixels and sizes are compared after that.
        const QIcon later = deferring->standardIcon(which);
        const QIcon now = base->standardIcon(which);
        ASSERT_FALSE(later.isNull()) << which;
        EXPECT_EQ(later.pixmap(16).toImage(), now.pixmap(16).toImage()) << which;
        EXPECT_EQ(later.availableSizes(), now.availableSizes()) << which;
    }
}

} // namespace
