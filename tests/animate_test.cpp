// SPDX-License-Identifier: GPL-3.0-or-later
// The animation control: plays its frames while shown, stops when hidden.
#include "widgets/animate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using widgets::TAnimate;

// Checks the frame numbers, playback and drawing of the animation control. Frames count from 1,
// and choosing a picture sets how many there are. Playback needs the control both active and shown
// and advances as events are processed, while seek() picks a frame without playing.
TEST(Animate, PicturesAndTheirFrames) {
    TAnimate a;
    EXPECT_EQ(a.framecount(), 0);
    a.setcommonavi(TAnimate::CommonAvi::CopyFile);
    EXPECT_EQ(a.framecount(), 26);
    EXPECT_EQ(a.stopframe(), 26);
    a.setcommonavi(TAnimate::CommonAvi::DeleteFile);
    EXPECT_EQ(a.framecount(), 24);
    // The stop frame is held between 1 and the frame count: with 24 frames, 40 becomes 24 and 0
    // becomes 1.
    a.setstopframe(40);
    EXPECT_EQ(a.stopframe(), 24);
    a.setstopframe(0);
    EXPECT_EQ(a.stopframe(), 1);
}

TEST(Animate, PlaysOnlyWhileActiveAndShown) {
    QWidget window;
    auto* a = new TAnimate(&window);
    a->setcommonavi(TAnimate::CommonAvi::CopyFile);
    a->setactive(true);
    EXPECT_FALSE(a->playing()) << "not shown yet";
    window.show();
    EXPECT_TRUE(a->playing());
    // Frames advance and come round from the stop frame to the first.
    a->setstopframe(3);
    QList<int> seen{a->frame()};
    QDeadlineTimer deadline(10000);
    // Six changes of frame hold at least one wrap, as in 1, 2, 3, 1, 2, 3. If playback stalls, the
    // deadline ends the loop and the size check fails.
    while (seen.size() < 6 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (a->frame() != seen.last()) seen << a->frame();
    }
    ASSERT_EQ(seen.size(), 6);
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[i - 1] % 3 + 1) << "frames in order, round from 3 to 1";
    window.hide();
    EXPECT_FALSE(a->playing());
    // Moves off frame 1 while hidden, so the frame 1 seen after show() can only come from the
    // restart.
    a->seek(2);
    window.show();
    EXPECT_TRUE(a->playing());
    EXPECT_EQ(a->frame(), 1) << "a new showing starts from the first frame";
    a->setactive(false);
    EXPECT_FALSE(a->playing());
}

TEST(Animate, EveryFrameIsDrawnAndDiffersFromTheNext) {
    for (auto avi : {TAnimate::CommonAvi::CopyFile, TAnimate::CommonAvi::DeleteFile}) {
        TAnimate a;
        a.resize(avi == TAnimate::CommonAvi::CopyFile ? QSize(272, 60) : QSize(304, 60));
        a.setcommonavi(avi);
        QImage blank(a.size(), QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        QList<QImage> frames;
        for (int f = 1; f <= a.framecount(); ++f) {
            a.seek(f);
            EXPECT_EQ(a.frame(), f);
            QImage image = blank;
            // Empty flags leave out the window background, which could make a frame that draws
            // nothing differ from blank.
            a.render(&image, {}, {}, QWidget::RenderFlags());
            EXPECT_NE(image, blank) << f;
            if (!frames.isEmpty()) {
                EXPECT_NE(image, frames.last()) << f;
            }
            frames << image;
        }
    }
}

} // namespace
