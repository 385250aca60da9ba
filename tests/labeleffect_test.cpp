// SPDX-License-Identifier: GPL-3.0-or-later
// The effect label as drawn: where its highlight and shadow land, what shows
// through it, how it aligns.
#include "widgets/labeleffect.h"

#include <QImage>
#include <QPalette>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using widgets::TLabelEffect;
using Effect = TLabelEffect::Effect;
using Scheme = TLabelEffect::Scheme;

const QColor kground(255, 255, 255);
const QColor ktext(0, 0, 0);
const QColor khighlight(0, 200, 0);
const QColor kshadow(220, 0, 0);

struct Spot {
    int count = 0;
    double x = 0, y = 0; // centroid
};

bool near(QRgb pixel, const QColor& colour) {
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
               std::abs(qBlue(pixel) - colour.blue()) <=
           24;
}

Spot find(const QImage& image, const QColor& colour) {
    Spot s;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixel(x, y), colour)) {
                ++s.count;
                s.x += x;
                s.y += y;
            }
    if (s.count) {
        s.x /= s.count;
        s.y /= s.count;
    }
    return s;
}

// The label on a parent that paints `ground`, as the screen would show it.
QImage render(TLabelEffect& label, const QColor& ground = kground, QSize size = {260, 44}) {
    QWidget parent;
    parent.resize(size);
    QPalette p = parent.palette();
    p.setColor(QPalette::Window, ground);
    parent.setPalette(p);
    parent.setAutoFillBackground(true);
    label.setParent(&parent);
    label.setGeometry(QRect(QPoint(0, 0), size));
    const QImage image = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
    label.setParent(nullptr);
    return image;
}

// The text's own ink: black or a grey edge of it, never a layer colour.
bool ink(QRgb pixel) {
    return qRed(pixel) < 110 && qGreen(pixel) < 110 && qBlue(pixel) < 110;
}

// Of the pixels in `colour`, the share that has the text's ink exactly `k`
// pixels away toward the lower right (k > 0) or the upper left (k < 0): the
// layer lies -k pixels from the text along the diagonal.
double inkat(const QImage& image, const QColor& colour, int k) {
    int layer = 0, hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (!near(image.pixel(x, y), colour)) continue;
            ++layer;
            const QPoint q(x + k, y + k);
            if (image.rect().contains(q) && ink(image.pixel(q))) ++hits;
        }
    return layer ? double(hits) / layer : 0;
}

// -1 when the layer lies toward the upper left of the text, +1 toward the
// lower right, 0 when it cannot be told.
int side(const QImage& image, const QColor& colour, int depth) {
    double toward = 0, away = 0; // ink lower right: layer upper left
    for (int k = 1; k <= depth; ++k) {
        toward = qMax(toward, inkat(image, colour, k));
        away = qMax(away, inkat(image, colour, -k));
    }
    if (toward > 0.5 && toward > 2 * away) return -1;
    if (away > 0.5 && away > 2 * toward) return +1;
    return 0;
}

// A label in the test colours, so each layer can be told apart.
void paintable(TLabelEffect& label, Effect effect, int depth) {
    label.setText(QStringLiteral("QUILLBARROW"));
    label.setFont(widgets::timesnewroman(20));
    label.setEffect(effect);
    label.setTextColour(ktext);
    label.setHighlightColour(khighlight);
    label.setShadowColour(kshadow);
    label.setDepth(depth);
}

TEST(LabelEffect, HighlightAndShadowLandOnTheSidesTheEffectGives) {
    struct Case {
        Effect effect;
        int highlightdir; // -1: toward the upper left, +1: lower right
        int shadowdir;
    };
    const Case cases[] = {
        {Effect::Raised, -1, +1},
        {Effect::Sunken, +1, -1},
        {Effect::Shadow, -1, +1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.effect));
        TLabelEffect label;
        paintable(label, c.effect, 2);
        const QImage image = render(label);
        ASSERT_GT(find(image, ktext).count, 100);
        ASSERT_GT(find(image, khighlight).count, 20);
        ASSERT_GT(find(image, kshadow).count, 20);
        EXPECT_EQ(side(image, khighlight, 2), c.highlightdir);
        EXPECT_EQ(side(image, kshadow, 2), c.shadowdir);
    }
}

TEST(LabelEffect, TheShadowLiesAsDeepAsSet) {
    for (int depth : {1, 2, 4}) {
        SCOPED_TRACE(depth);
        TLabelEffect label;
        paintable(label, Effect::Shadow, depth);
        label.setShowHighlight(false);
        const QImage image = render(label);
        int best = 0;
        for (int k = 1; k <= 6; ++k)
            if (inkat(image, kshadow, -k) > inkat(image, kshadow, -best)) best = k;
        EXPECT_EQ(best, depth);
    }
}

TEST(LabelEffect, AHiddenLayerIsNotDrawn) {
    TLabelEffect label;
    paintable(label, Effect::Raised, 2);
    label.setShowHighlight(false);
    QImage image = render(label);
    EXPECT_EQ(find(image, khighlight).count, 0);
    EXPECT_GT(find(image, kshadow).count, 20);

    label.setShowHighlight(true);
    label.setShowShadow(false);
    image = render(label);
    EXPECT_GT(find(image, khighlight).count, 20);
    EXPECT_EQ(find(image, kshadow).count, 0);
}

TEST(LabelEffect, TheParentShowsThroughUnlessTheLabelIsOpaque) {
    const QColor ground(10, 90, 200);
    TLabelEffect label;
    paintable(label, Effect::Raised, 1);
    QPalette p = label.palette();
    p.setColor(QPalette::Window, QColor(240, 240, 0));
    label.setPalette(p);

    QImage image = render(label, ground);
    EXPECT_TRUE(near(image.pixel(1, 1), ground));
    EXPECT_TRUE(near(image.pixel(image.width() - 2, image.height() - 2), ground));

    label.setTransparent(false);
    image = render(label, ground);
    EXPECT_TRUE(near(image.pixel(1, 1), QColor(240, 240, 0)));
}

TEST(LabelEffect, AlignmentPlacesTheText) {
    const int width = 400;
    double x[3] = {};
    int i = 0;
    for (Qt::Alignment a : {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight}) {
        TLabelEffect label;
        paintable(label, Effect::Raised, 1);
        label.setAlignment(a | Qt::AlignVCenter);
        x[i++] = find(render(label, kground, {width, 44}), ktext).x;
    }
    EXPECT_LT(x[0], width / 2 - 60);
    EXPECT_NEAR(x[1], width / 2, 8);
    EXPECT_GT(x[2], width / 2 + 60);
}

TEST(LabelEffect, ColoursSetAfterASchemeWinUntilTheNextScheme) {
    TLabelEffect label;
    paintable(label, Effect::Sunken, 1);
    label.setScheme(Scheme::Gold);
    EXPECT_EQ(label.depth(), TLabelEffect::schemedepth(Scheme::Gold));
    label.setHighlightColour(khighlight); // the rename window's way: scheme, then colour
    QImage image = render(label);
    EXPECT_GT(find(image, khighlight).count, 20);
    EXPECT_GT(find(image, TLabelEffect::schemeshadow(Scheme::Gold)).count, 20);

    label.setScheme(Scheme::Steel);
    image = render(label);
    EXPECT_EQ(find(image, khighlight).count, 0);
    EXPECT_GT(find(image, TLabelEffect::schemeshadow(Scheme::Steel)).count, 20);

    // Custom keeps what was set.
    label.setShadowColour(kshadow);
    label.setScheme(Scheme::Custom);
    EXPECT_GT(find(render(label), kshadow).count, 20);
}

TEST(LabelEffect, TheHintLeavesRoomForTheLayers) {
    TLabelEffect label(QStringLiteral("Документ"));
    label.setFont(widgets::timesnewroman(20));
    label.setDepth(1);
    const QSize one = label.sizeHint();
    label.setDepth(3);
    EXPECT_EQ(label.sizeHint(), one + QSize(4, 4));
    EXPECT_EQ(widgets::timesnewroman(20).pixelSize(), 27);
}

} // namespace
