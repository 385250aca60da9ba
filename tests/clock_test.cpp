// SPDX-License-Identifier: GPL-3.0-or-later
// The analog clock: hand angles for given times, its own one-second redraw,
// and the hands where the time puts them.
#include "platform/datetime.h"
#include "widgets/clock.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using widgets::handangles;

TEST(Clock, HandAngles) {
    // Hours turn 30 degrees each, minutes 6, and smaller units carry over: 9:45:30 gives 270 +
    // 22.5 + 0.25 = 292.75 for the hour hand and 270 + 3 = 273 for the minute hand. The 900 ms in
    // the last case must move no hand.
    const struct {
        QTime time;
        double hour, minute, second;
    } cases[] = {
        {QTime(0, 0, 0), 0, 0, 0},
        {QTime(12, 0, 0), 0, 0, 0},
        {QTime(3, 0, 0), 90, 0, 0},
        {QTime(15, 0, 0), 90, 0, 0},
        {QTime(6, 30, 0), 195, 180, 0},
        {QTime(9, 45, 30), 292.75, 273, 180},
        {QTime(23, 59, 59), 359.991666, 359.9, 354},
        {QTime(10, 10, 15, 900), 305.125, 61.5, 90}, // the second hand jumps
    };
    for (const auto& c : cases) {
        const widgets::HandAngles a = handangles(c.time);
        const std::string at = c.time.toString("HH:mm:ss.zzz").toStdString();
        // Looser than the others because 359.991666 is a rounded expectation, off by about 7e-7.
        EXPECT_NEAR(a.hour, c.hour, 1e-4) << at;
        EXPECT_NEAR(a.minute, c.minute, 1e-9) << at;
        EXPECT_NEAR(a.second, c.second, 1e-9) << at;
    }
}

TEST(Clock, AMinuteTurnsTheSecondHandOnceAndMovesTheMinuteHand) {
    const QTime start(14, 20, 0);
    double turned = 0;
    // Adding 360 before fmod keeps the wrap positive: from 59 to 0 seconds the step is 0 - 354 +
    // 360 = 6, where the bare difference would cancel the whole turn.
    for (int s = 1; s <= 60; ++s)
        turned += std::fmod(handangles(start.addSecs(s)).second -
                                handangles(start.addSecs(s - 1)).second + 360,
                            360);
    EXPECT_DOUBLE_EQ(turned, 360);
    EXPECT_DOUBLE_EQ(handangles(start.addSecs(60)).minute - handangles(start).minute, 6);
    EXPECT_DOUBLE_EQ(handangles(start.addSecs(60)).hour - handangles(start).hour, 0.5);
}

TEST(Clock, RedrawsItselfEverySecond) {
    widgets::TClock clock;
    clock.resize(185, 185);
    clock.show();
    ASSERT_TRUE(clock.ticker()->isActive());
    EXPECT_LE(clock.ticker()->remainingTime(), 1005);
    // The spy counts only timeouts after this point; wait() runs the event loop that lets the
    // timer fire.
    QSignalSpy ticks(clock.ticker(), &QTimer::timeout);
    EXPECT_TRUE(ticks.wait(1500));
    EXPECT_TRUE(clock.ticker()->isActive()); // and set again for the next second
}

// A dark pixel along the hand's direction, at `fraction` of the radius.
bool darkalong(const QImage& image, double degrees, double fraction) {
    const double r = (std::min(image.width(), image.height()) - 2) / 2.0;
    const double a = degrees * M_PI / 180;
    // Zero degrees points up and angles grow clockwise, so x takes the sine and y subtracts the
    // cosine, as image rows count downward.
    const int x = int(image.width() / 2.0 + std::sin(a) * r * fraction);
    const int y = int(image.height() / 2.0 - std::cos(a) * r * fraction);
    return qGray(image.pixel(x, y)) < 100;
}

TEST(Clock, DrawsTheHandsWhereTheTimePutsThem) {
    // At 3:00:30 the hands stand at 90.25, 3 and 180 degrees, far enough apart to probe each
    // alone.
    platform::setnow(QDateTime(QDate(2024, 5, 6), QTime(3, 0, 30)));
    widgets::TClock clock;
    clock.resize(185, 185);
    clock.setSecArrow(true);
    QImage face = clock.grab().toImage();
    EXPECT_TRUE(darkalong(face, 90.25, 0.35)) << "hour hand toward three";
    EXPECT_TRUE(darkalong(face, 3, 0.6)) << "minute hand toward twelve";
    EXPECT_TRUE(darkalong(face, 180, 0.7)) << "second hand toward six";
    EXPECT_FALSE(darkalong(face, 270, 0.6)) << "nothing toward nine";
    clock.setSecArrow(false);
    // The image is a snapshot, so the change shows only in a new grab.
    face = clock.grab().toImage();
    EXPECT_FALSE(darkalong(face, 180, 0.7)) << "no second hand";
    platform::setnow(QDateTime());
}

} // namespace
