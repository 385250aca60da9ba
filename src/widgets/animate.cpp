// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/animate.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

constexpr double pi = 3.14159265358979323846;

// Each picture is drawn in a frame of its own size and scaled to the control.
constexpr QSizeF copyscene(272, 60);
constexpr QSizeF deletescene(304, 60);

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}
double smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// An open manila folder standing on its spine, opening to the top: the back
// flap with its tab and the papers inside; the front flap is drawn apart, so a
// page can come out from between the two.
void drawfolderback(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(0x9a, 0x6e, 0x12), 1));
    QPainterPath back;
    back.moveTo(r.left(), r.bottom());
    back.lineTo(r.left(), r.top() + 6);
    back.lineTo(r.left() + 4, r.top() + 2);
    back.lineTo(r.left() + 18, r.top() + 2);
    back.lineTo(r.left() + 21, r.top() + 6);
    back.lineTo(r.right() - 4, r.top() + 6);
    back.lineTo(r.right() - 4, r.bottom());
    back.closeSubpath();
    p.setBrush(QColor(0xd9, 0xa4, 0x2c));
    p.drawPath(back);
    p.setBrush(QColor(0xfa, 0xfa, 0xf4));
    p.setPen(QPen(QColor(0x8c, 0x93, 0x9b), 1));
    p.drawRect(QRectF(r.left() + 6, r.top() + 9, r.width() - 16, r.height() - 12));
    p.drawRect(QRectF(r.left() + 9, r.top() + 11, r.width() - 20, r.height() - 14));
}

void drawfolderfront(QPainter& p, const QRectF& r) {
    QPainterPath front;
    front.moveTo(r.left() - 3, r.top() + 15);
    front.lineTo(r.right() + 1, r.top() + 15);
    front.lineTo(r.right() - 4, r.bottom());
    front.lineTo(r.left(), r.bottom());
    front.closeSubpath();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xff, 0xd8, 0x6a));
    g.setColorAt(1, QColor(0xe8, 0xb0, 0x34));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x9a, 0x6e, 0x12), 1));
    p.drawPath(front);
}

// A sheet of paper centred on `c`, turned by `angle` degrees.
void drawpage(QPainter& p, QPointF c, double angle, double scale, double opacity) {
    p.save();
    p.setOpacity(opacity);
    p.translate(c);
    p.rotate(angle);
    p.scale(scale, scale);
    const double w = 15, h = 19, fold = 5;
    QPainterPath sheet;
    sheet.moveTo(-w / 2, -h / 2);
    sheet.lineTo(w / 2 - fold, -h / 2);
    sheet.lineTo(w / 2, -h / 2 + fold);
    sheet.lineTo(w / 2, h / 2);
    sheet.lineTo(-w / 2, h / 2);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0x5a, 0x64, 0x70), 1));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    // The dog-ear and the lines of text.
    QPainterPath ear;
    ear.moveTo(w / 2 - fold, -h / 2);
    ear.lineTo(w / 2 - fold, -h / 2 + fold);
    ear.lineTo(w / 2, -h / 2 + fold);
    p.setBrush(QColor(0xd8, 0xdd, 0xe3));
    p.drawPath(ear);
    p.setPen(QPen(QColor(0x3c, 0x6e, 0xb4), 1.2));
    for (int i = 0; i < 5; ++i) {
        const double y = -h / 2 + 5 + i * 2.8;
        const double right = i == 0 ? w / 2 - fold - 1.5 : (i == 4 ? 1.5 : w / 2 - 2.5);
        p.drawLine(QPointF(-w / 2 + 2.5, y), QPointF(right, y));
    }
    p.restore();
}

QColor steel(int shade) {
    return QColor(0x9c + shade, 0xa8 + shade, 0xb6 + shade);
}

// A two-drawer filing cabinet seen from the front, its top drawer pulled out
// towards the viewer: the body, the lower drawer, and the open drawer's inside
// with its files. Returns the open drawer's front, which drawcabinetfront()
// draws over the page going in.
QRectF drawcabinetback(QPainter& p, const QRectF& r) {
    const QPen outline(QColor(0x4c, 0x58, 0x66), 1);
    p.setPen(outline);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, steel(12));
    g.setColorAt(1, steel(-28));
    p.setBrush(g);
    p.drawRoundedRect(r, 2, 2);
    // The lower drawer, closed: its front, label and handle.
    const QRectF lower(r.left() + 4, r.center().y() + 4, r.width() - 8, r.height() / 2 - 8);
    p.setBrush(steel(4));
    p.drawRect(lower);
    p.setBrush(QColor(0xf4, 0xf1, 0xe4));
    p.drawRect(QRectF(lower.center().x() - 7, lower.top() + 4, 14, 5));
    p.setBrush(QColor(0x3b, 0x46, 0x52));
    p.drawRoundedRect(QRectF(lower.center().x() - 6, lower.top() + 12, 12, 3), 1.5, 1.5);
    // The opening the top drawer came out of, dark inside.
    const QRectF slot(r.left() + 4, r.top() + 4, r.width() - 8, r.height() / 2 - 7);
    p.setBrush(QColor(0x25, 0x2c, 0x35));
    p.drawRect(slot);
    // The drawer, nearer to the viewer so a little wider: its sides, the
    // inside, and the files standing in it, their tabs showing.
    const QRectF front(slot.left() - 3, slot.bottom() - 6, slot.width() + 6, 14);
    const QRectF inside(front.left() + 2, slot.top() + 6, front.width() - 4,
                        front.top() - slot.top() - 6);
    p.setBrush(QColor(0x47, 0x52, 0x5f));
    p.drawRect(inside);
    const QColor tabs[] = {QColor(0xe8, 0xb8, 0x4a), QColor(0xd9, 0x6b, 0x4f),
                           QColor(0x6b, 0xa6, 0xd9), QColor(0xe8, 0xb8, 0x4a)};
    for (int i = 0; i < 4; ++i) {
        const double x = inside.left() + 4 + i * (inside.width() - 10) / 3.5;
        p.setPen(Qt::NoPen);
        p.setBrush(tabs[i]);
        p.drawRect(QRectF(x, inside.top() + 1 + (i % 2), 6, inside.height()));
    }
    return front;
}

// The front of the open drawer, drawn over the page going in.
void drawcabinetfront(QPainter& p, const QRectF& front) {
    p.setPen(QPen(QColor(0x4c, 0x58, 0x66), 1));
    QLinearGradient g(front.topLeft(), front.bottomLeft());
    g.setColorAt(0, steel(25));
    g.setColorAt(1, steel(0));
    p.setBrush(g);
    p.drawRect(front);
    p.setBrush(QColor(0xf4, 0xf1, 0xe4));
    p.drawRect(QRectF(front.center().x() - 7, front.top() + 2.5, 14, 4));
    p.setBrush(QColor(0x3b, 0x46, 0x52));
    p.drawRoundedRect(QRectF(front.center().x() - 6, front.top() + 9, 12, 2.5), 1.2, 1.2);
}

// A waste-paper bin, wider at the top, seen slightly from above. Returns its
// mouth.
QRectF drawbinback(QPainter& p, const QRectF& r) {
    const QRectF mouth(r.left(), r.top(), r.width(), 8);
    p.setPen(QPen(QColor(0x3a, 0x48, 0x58), 1));
    p.setBrush(QColor(0x33, 0x3d, 0x49));
    p.drawEllipse(mouth);
    return mouth;
}

void drawbinfront(QPainter& p, const QRectF& r) {
    const QRectF mouth(r.left(), r.top(), r.width(), 8);
    const double inset = 7;
    QPainterPath body;
    body.moveTo(mouth.left(), mouth.center().y());
    body.lineTo(mouth.left() + inset, r.bottom() - 3);
    body.quadTo(mouth.center().x(), r.bottom() + 2, mouth.right() - inset, r.bottom() - 3);
    body.lineTo(mouth.right(), mouth.center().y());
    body.arcTo(mouth, 0, -180);
    body.closeSubpath();
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(0x7d, 0x93, 0xab));
    g.setColorAt(0.35, QColor(0xc4, 0xd2, 0xe0));
    g.setColorAt(1, QColor(0x56, 0x69, 0x80));
    p.setPen(QPen(QColor(0x3a, 0x48, 0x58), 1));
    p.setBrush(g);
    p.drawPath(body);
    // Ribs down the side.
    p.setPen(QPen(QColor(0x4a, 0x5b, 0x6e, 150), 1));
    for (int i = 1; i < 6; ++i) {
        const double t = i / 6.0;
        const double top = lerp(mouth.left(), mouth.right(), t);
        const double bottom = lerp(mouth.left() + inset, mouth.right() - inset, t);
        p.drawLine(QPointF(top, mouth.bottom() + 1), QPointF(bottom, r.bottom() - 3));
    }
    // The rim.
    p.setPen(QPen(QColor(0x2c, 0x38, 0x46), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(mouth, 0, -180 * 16);
}

// Where the page is at time t (0 to 1) of its way from `from` to `to`: over
// in an arc rising by `lift` to just above `to`, then straight down into it.
QPointF flight(QPointF from, QPointF to, double lift, double t) {
    constexpr double arc = 0.8;
    const QPointF above(to.x(), to.y() - 12);
    if (t >= arc) {
        const double d = (t - arc) / (1 - arc);
        return {above.x(), lerp(above.y(), to.y(), d * d)};
    }
    const double s = smooth(t / arc);
    return {lerp(from.x(), above.x(), s), lerp(from.y(), above.y(), s) - lift * std::sin(pi * s)};
}

// Faint copies of the page a little behind it show its way.
template <class Draw> void drawtrail(double t, Draw draw) {
    for (int k = 2; k >= 1; --k) {
        const double tk = t - k * 0.05;
        if (tk > 0.08 && tk < 0.92) draw(tk, 0.12 * (3 - k));
    }
}

void drawcopy(QPainter& p, double t) {
    const QRectF folder(18, 24, 50, 32);
    const QRectF cabinet(206, 3, 48, 55);
    drawfolderback(p, folder);
    const QRectF drawer = drawcabinetback(p, cabinet);
    // From between the folder's flaps, over in an arc, down into the drawer.
    const QPointF from(folder.center().x() - 2, folder.top() + 12);
    const QPointF to(drawer.center().x(), drawer.top() + 6);
    auto at = [&](double tt) { return flight(from, to, 10, tt); };
    auto tilt = [](double tt) { return lerp(-18, 8, smooth(tt)); };
    drawtrail(t, [&](double tk, double opacity) { drawpage(p, at(tk), tilt(tk), 1.0, opacity); });
    drawpage(p, at(t), tilt(t), 1.0, 1.0);
    drawfolderfront(p, folder);
    drawcabinetfront(p, drawer);
}

void drawdelete(QPainter& p, double t) {
    const QRectF folder(18, 24, 50, 32);
    const QRectF bin(240, 12, 46, 46);
    drawfolderback(p, folder);
    const QRectF mouth = drawbinback(p, bin);
    // Out of the folder, tumbling over, and down into the bin.
    const QPointF from(folder.center().x() - 2, folder.top() + 12);
    const QPointF to(mouth.center().x(), mouth.bottom() + 8);
    auto at = [&](double tt) { return flight(from, to, 10, tt); };
    auto spin = [](double tt) { return 380 * smooth(tt); };
    auto size = [](double tt) { return lerp(1.0, 0.75, smooth(tt)); };
    drawtrail(t,
              [&](double tk, double opacity) { drawpage(p, at(tk), spin(tk), size(tk), opacity); });
    drawpage(p, at(t), spin(t), size(t), 1.0);
    drawfolderfront(p, folder);
    drawbinfront(p, bin);
}

} // namespace

TAnimate::TAnimate(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    m_timer->setInterval(frameinterval);
    connect(m_timer, &QTimer::timeout, this, [this] { step(); });
}

int TAnimate::framecount() const {
    switch (m_avi) {
    case CommonAvi::CopyFile:
        return 26;
    case CommonAvi::DeleteFile:
        return 24;
    case CommonAvi::None:
        break;
    }
    return 0;
}

void TAnimate::setcommonavi(CommonAvi avi) {
    m_avi = avi;
    m_stop = framecount();
    m_frame = 1;
    updatetimer();
    update();
}

void TAnimate::setstopframe(int frame) {
    m_stop = std::clamp(frame, std::min(1, framecount()), framecount());
    if (m_frame > m_stop) m_frame = 1;
    update();
}

void TAnimate::setactive(bool active) {
    m_active = active;
    if (active) m_frame = 1;
    updatetimer();
}

void TAnimate::seek(int frame) {
    m_frame = std::clamp(frame, 1, std::max(1, m_stop));
    update();
}

bool TAnimate::playing() const {
    return m_timer->isActive();
}

void TAnimate::updatetimer() {
    if (m_active && isVisible() && m_stop > 1)
        m_timer->start();
    else
        m_timer->stop();
}

void TAnimate::step() {
    m_frame = m_frame >= m_stop ? 1 : m_frame + 1;
    update();
}

void TAnimate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_active) m_frame = 1;
    updatetimer();
}

void TAnimate::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer->stop();
}

void TAnimate::paintEvent(QPaintEvent*) {
    const int frames = framecount();
    if (frames == 0) return;
    const QSizeF scene = m_avi == CommonAvi::CopyFile ? copyscene : deletescene;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double scale = std::min(width() / scene.width(), height() / scene.height());
    p.translate((width() - scene.width() * scale) / 2, (height() - scene.height() * scale) / 2);
    p.scale(scale, scale);
    const double t = frames > 1 ? double(m_frame - 1) / (frames - 1) : 0.0;
    if (m_avi == CommonAvi::CopyFile)
        drawcopy(p, t);
    else
        drawdelete(p, t);
}

} // namespace widgets
