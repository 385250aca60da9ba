// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/form.h"

#include "platform/parallel.h"
#include "widgets/dispatch.h"
#include "widgets/msgbox.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace widgets {

namespace {

// Window managers frame a window that can be resized (with handles) and one
// that cannot differently; the last frame seen of each kind.
struct Frames {
    std::optional<QMargins> resizable, fixed;
};

Frames& lastframes() {
    static Frames frames;
    return frames;
}

bool fixedsize(const QWidget* window) {
    return window->minimumSize() == window->maximumSize();
}

void learnframe(const QWidget* window, const QMargins& frame) {
    (fixedsize(window) ? lastframes().fixed : lastframes().resizable) = frame;
}

// The window's frame when the window manager has put one on: nothing before
// (and always nothing without a window manager).
std::optional<QMargins> actualframe(const QWidget* window) {
    if (!window->isVisible()) return std::nullopt;
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    if (outer == inner) return std::nullopt;
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // While the window manager is still framing it, the frame can read as
    // nonsense (the inside not within it): not known yet.
    const auto plausible = [](int side) { return side >= 0 && side <= 100; };
    if (!plausible(frame.left()) || !plausible(frame.top()) || !plausible(frame.right()) ||
        !plausible(frame.bottom()))
        return std::nullopt;
    return frame;
}

} // namespace

QFont formfont() {
    static const bool substituted = [] {
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    (void)substituted;
    return QFont(QStringLiteral("MS Sans Serif"), 8);
}

QMargins windowframe(const QWidget* window) {
    if (const std::optional<QMargins> frame = actualframe(window)) return *frame;
    const Frames& frames = lastframes();
    const std::optional<QMargins>& same = fixedsize(window) ? frames.fixed : frames.resizable;
    return same.value_or(frames.resizable.value_or(frames.fixed.value_or(QMargins())));
}

namespace {
// The window's screen's available area; nothing without a screen.
QRect availablearea(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// An outer size no larger than the area, so the whole window fits on the screen
// (at a large scale the area is smaller than the windows were laid out for).
QSize within(QSize outer, const QRect& area) {
    return area.isValid() ? outer.boundedTo(area.size()) : outer;
}

// The frame's top-left corner `at`, moved only as far as it takes to have the
// whole window of outer size `outer` inside the area.
QPoint inside(QPoint at, QSize outer, const QRect& area) {
    if (!area.isValid()) return at;
    return {
        std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
        std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()))};
}

// Where a window of outer size `outer` is centred on its screen.
QPoint centredplace(const QWidget* window, QSize outer) {
    const QRect area = availablearea(window);
    if (!area.isValid()) return window->frameGeometry().topLeft();
    return inside({area.left() + (area.width() - outer.width()) / 2,
                   area.top() + (area.height() - outer.height()) / 2},
                  outer, area);
}
} // namespace

void centrewindow(QWidget* window, QSize outer, const QMargins& frame) {
    placewindow(window, centredplace(window, outer), frame);
}

void placewindow(QWidget* window, QPoint at, const QMargins& frame) {
    // A window not yet framed is placed by its inside, which the frame then
    // surrounds; once framed, Qt places the frame itself. So does Qt before
    // the window exists on the display (a window made after the first was
    // framed), so the frame is left out then too.
    const bool byinside = window->testAttribute(Qt::WA_WState_Created) && !actualframe(window);
    window->move(byinside ? at + QPoint(frame.left(), frame.top()) : at);
}

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window) {
    setFont(formfont());
    m_settle.setSingleShot(true);
    m_settle.setInterval(60);
    connect(&m_settle, &QTimer::timeout, this, [this] { settle(); });
}

Form::~Form() = default;

void Form::ShowModal() {
    if (m_loop) return;
    QEventLoop loop;
    setWindowModality(Qt::ApplicationModal);
    m_modalshow = true;
    show();
    m_modalshow = false;
    raise();
    activateWindow();
    if (m_activateerror) showactivationerror();
    m_loop = &loop;
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    setWindowModality(Qt::NonModal);
}

void Form::showactivationerror() {
    // The box belongs over the window: wait (a while at most) until the
    // window is on the screen.
    QElapsedTimer waited;
    waited.start();
    while (isVisible() && !(windowHandle() && windowHandle()->isExposed()) &&
           waited.elapsed() < 2000)
        platform::pause(5);
    const std::exception_ptr error = std::exchange(m_activateerror, nullptr);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        showerror(e, this);
    }
}

void Form::setoutersize(int width, int height) {
    m_outer = QSize(width, height);
    place(windowframe(this));
}

void Form::place(const QMargins& frame) {
    if (isMaximized() || isFullScreen()) return;
    if (m_outer.isValid()) {
        const QSize outer = within(m_outer, availablearea(this));
        resize(outer.width() - frame.left() - frame.right(),
               outer.height() - frame.top() - frame.bottom());
    }
    if (const std::optional<QPoint> at = wantedplace(frame)) placewindow(this, *at, frame);
}

std::optional<QPoint> Form::wantedplace(const QMargins& frame) const {
    const QRect area = availablearea(this);
    const QSize outer = within(m_outer.isValid() ? m_outer : size().grownBy(frame), area);
    if (m_at) return inside(*m_at, outer, area);
    if (m_centred) return centredplace(this, outer);
    return std::nullopt;
}

void Form::centreonscreen() {
    m_centred = true;
    m_at.reset();
    place(windowframe(this));
}

void Form::placeat(int x, int y) {
    m_centred = false;
    m_at = QPoint(x, y);
    place(windowframe(this));
}

void Form::setupwindow(const QString& objectname, const QString& caption, int width, int height) {
    setObjectName(objectname);
    setWindowTitle(caption);
    setoutersize(width, height);
    centreonscreen();
}

void Form::frameknown() {
    const std::optional<QMargins> frame = actualframe(this);
    if (!frame) return;
    learnframe(this, *frame);
    // Checked a moment later: while the window manager frames a window, Qt
    // may for an instant report it elsewhere.
    if (m_placing > 0 && !m_settle.isActive()) m_settle.start();
}

void Form::settle() {
    const std::optional<QMargins> frame = actualframe(this);
    if (!frame || m_placing == 0) return;
    // With the real frame: a wrong guess is corrected, and a request the
    // window manager took otherwise made again, a few times at most.
    const QRect outer = frameGeometry();
    const std::optional<QPoint> at = wantedplace(*frame);
    const bool sized = !m_outer.isValid() || outer.size() == within(m_outer, availablearea(this));
    if (sized && (!at || outer.topLeft() == *at)) {
        m_outer = QSize(); // from now on the size the user gives it stands
        m_placing = 0;     // and so do the user's moves
        return;
    }
    --m_placing;
    place(*frame);
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before the window is mapped, with the frame it is likely to get; it
    // opens centred (or at its place) each time, its size only the first.
    m_placing = 3;
    place(windowframe(this));
    if (event->spontaneous()) return;
    if (!m_modalshow) {
        dispatch([this] { FormActivate(); });
        return;
    }
    try {
        FormActivate();
    } catch (const std::exception&) {
        m_activateerror = std::current_exception();
    } catch (...) {
        m_activateerror = std::make_exception_ptr(std::runtime_error("Unknown error"));
    }
}

void Form::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    frameknown();
}

void Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    frameknown();
}

void Form::closeEvent(QCloseEvent* event) {
    if (!dispatch([this] { FormClose(); })) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_loop) m_loop->quit();
}

} // namespace widgets
