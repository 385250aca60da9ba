// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/clock.h"

#include "platform/datetime.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace widgets {

// Draws an analog clock that keeps itself going: tick() asks for a repaint and arms the timer, and
// paintEvent() reads the time anew and has handangles() turn it into angles. No time is stored in
// between, so a repaint for another reason is just as current. For example, 15:30:30 puts the hour
// hand at 90 + 15 + 0.25 = 105.25 degrees, the minute hand at 183 and the second hand at 180.
HandAngles handangles(const QTime& time) {
    const int h = time.hour() % 12, m = time.minute(), s = time.second();
    return {h * 30.0 + m * 0.5 + s / 120.0, m * 6.0 + s * 0.1, s * 6.0};
}

TClock::TClock(QWidget* parent) : QWidget(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TClock::tick);
    tick();
}

void TClock::setSecArrow(bool shown) {
    m_secarrow = shown;
    update();
}

QTime TClock::time() const {
    return platform::now().time();
}

// The single-shot timer is armed anew from the clock each time, so lateness does not add up: 250
// ms into a second it waits 755 ms.
void TClock::tick() {
    update();
    // Just after the next whole second, so the second hand never skips one.
    m_timer.start(1000 - time().msec() + 5);
}

void TClock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) - 2;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double r = side / 2.0;

    p.setPen(QPen(palette().color(QPalette::Shadow), 1));
    p.setBrush(palette().color(QPalette::Button));
    p.drawEllipse(centre, r, r);

    // Marks: a dot each minute, a larger square each hour.
    p.translate(centre);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int i = 0; i < 60; ++i) {
        const double a = i * 6.0 * M_PI / 180.0;
        // Angle 0 is straight up and y grows downwards, hence sin for x and −cos for y.
        const QPointF at(std::sin(a) * r * 0.88, -std::cos(a) * r * 0.88);
        const double size = (i % 5 == 0) ? r * 0.045 : r * 0.018;
        if (i % 5 == 0)
            p.drawRect(QRectF(at - QPointF(size, size), QSizeF(2 * size, 2 * size)));
        else
            p.drawEllipse(at, size, size);
    }

    const HandAngles angles = handangles(time());
    // Draws a hand pointing up from the translated centre, then turned; save and restore keep its
    // rotation from adding to the next hand's.
    auto hand = [&](double degrees, double length, double width) {
        p.save();
        p.rotate(degrees);
        QPainterPath path;
        path.moveTo(-width / 2, r * 0.1);
        path.lineTo(0, -length);
        path.lineTo(width / 2, r * 0.1);
        path.closeSubpath();
        p.drawPath(path);
        p.restore();
    };
    p.setBrush(Qt::black);
    hand(angles.hour, r * 0.5, r * 0.09);
    hand(angles.minute, r * 0.75, r * 0.06);
    if (m_secarrow) {
        p.setPen(QPen(Qt::black, std::max(1.0, r * 0.012)));
        p.save();
        p.rotate(angles.second);
        p.drawLine(QPointF(0, r * 0.15), QPointF(0, -r * 0.82));
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(0, 0), r * 0.04, r * 0.04);
}

} // namespace widgets
