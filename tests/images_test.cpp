// SPDX-License-Identifier: GPL-3.0-or-later
// The picture lists: complete, every picture drawable at 16 x 16, none a copy
// of another (a wrong name in a list would show one picture twice).
#include "app/images.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Builds the tree and toolbar picture lists through their make functions and checks their sizes,
// then draws the icons at 16 x 16 to see that they have content and differ from one another. The
// table of lists drives all three tests, so a list added there is covered by each of them.
struct PictureList {
    const char* name;
    QList<QIcon> (*make)();
    int count;
};

const std::vector<PictureList> lists = {
    {"tree", app::treeimages, 10},
    {"toolbar", app::toolbarimages, 5},
};

QImage render16(const QIcon& icon) {
    // One fixed pixel format, so that images can be compared and their alpha read alike.
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

int opaquepixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++n;
    return n;
}

TEST(Images, EachListHasItsNumberOfPictures) {
    for (const PictureList& list : lists) {
        SCOPED_TRACE(list.name);
        const QList<QIcon> icons = list.make();
        // A wrong size ends the test here, so a later list is not looked at.
        ASSERT_EQ(icons.size(), list.count);
        for (int i = 0; i < icons.size(); ++i)
            EXPECT_FALSE(icons[i].isNull()) << "picture " << i;
    }
}

TEST(Images, EveryPictureDrawsAt16Pixels) {
    for (const PictureList& list : lists) {
        const QList<QIcon> icons = list.make();
        for (int i = 0; i < icons.size(); ++i) {
            SCOPED_TRACE(std::string(list.name) + " picture " + std::to_string(i));
            const QImage image = render16(icons[i]);
            ASSERT_EQ(image.size(), QSize(16, 16));
            // A picture that failed to load would come out fully transparent.
            EXPECT_GT(opaquepixels(image), 16);
        }
    }
}

TEST(Images, NoTwoPicturesAreTheSame) {
    QList<QImage> all;
    // Runs parallel to the images, so a failure can name both pictures.
    QStringList names;
    for (const PictureList& list : lists) {
        const QList<QIcon> icons = list.make();
        for (int i = 0; i < icons.size(); ++i) {
            all.append(render16(icons[i]));
            names.append(QStringLiteral("%1 %2").arg(QLatin1String(list.name)).arg(i));
        }
    }
    // Starts b after a, so no picture meets itself and each pair is compared once, across the
    // lists too: 15 pictures make 105 pairs.
    for (int a = 0; a < all.size(); ++a)
        for (int b = a + 1; b < all.size(); ++b)
            EXPECT_NE(all[a], all[b])
                << names[a].toStdString() << " and " << names[b].toStdString();
}

} // namespace
