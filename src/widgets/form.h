// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The base of every window: made once at start-up and kept for the whole run.
//
// ShowModal() shows the window modally and returns when it has closed.
// FormActivate runs each time the window is shown; FormClose runs on every way
// of closing (close box, Close(), a key the window maps to closing). An error
// thrown from FormClose is shown in the default error box and cancels the
// closing: the window stays open. An error thrown from FormActivate of a
// window shown modally is shown once the window is on the screen, over it.
//
// The outer size (frame included) is what a window is given. Before a window
// manager has framed a window, its frame is taken to be the one it put around
// the last window it framed, so a window has its outer size from its first
// showing; when the real frame differs, the size is corrected once it is known.
// A centred window (or one given its own place) is put there at every showing.
// Size and place always keep the whole window inside its screen's available
// area: a place of its own moves only as far as that takes, and a window larger
// than the area gets the area's size.
#include <QFont>
#include <QMargins>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <optional>

class QEventLoop;

namespace widgets {

// MS Sans Serif 8 point, the windows' font, or the nearest this system has.
QFont formfont();
// The pixel height of `points` at 96 dots per inch, so a text is as tall as on
// the desktop the windows were laid out for, whatever this screen reports.
inline int pixelsforpoints(int points) {
    return (points * 96 + 36) / 72;
}

// The frame around `window`; before it has one, the frame a window manager is
// likely to give it: as last seen around a window of its kind, resizable or
// not (nothing without a window manager, or before the first window is framed).
QMargins windowframe(const QWidget* window);
// Moves top-level `window` so that its outer size, frame included, is centred
// on its screen's available area; `frame` is the frame it has or will get.
void centrewindow(QWidget* window, QSize outer, const QMargins& frame);
// Moves top-level `window` so that its frame's top-left corner is at `at`.
void placewindow(QWidget* window, QPoint at, const QMargins& frame);

class Form : public QWidget {
    Q_OBJECT
  public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    void ShowModal();
    void Close() { close(); }
    bool ismodal() const { return m_loop != nullptr; }

    // Outer size and place, as the window's frame has them.
    void setoutersize(int width, int height);
    void centreonscreen();
    // A place of its own, frame included, instead of the centre.
    void placeat(int x, int y);
    // Object name, caption and outer size, centred on the screen.
    void setupwindow(const QString& objectname, const QString& caption, int width, int height);

  protected:
    virtual void FormActivate() {}
    virtual void FormClose() {}

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The inner size for m_outer with `frame` around it, and the centre of
    // the screen when the window is centred.
    void place(const QMargins& frame);
    // The frame's top-left corner as the window is placed: centred, at its
    // own place, or nothing (where the user or the window manager puts it).
    std::optional<QPoint> wantedplace(const QMargins& frame) const;
    // Learns the frame once the window manager has put it on, and has the
    // size and place checked a moment later.
    void frameknown();
    // Corrects the size and place when the guess or the request went wrong.
    void settle();
    void showactivationerror();

    QEventLoop* m_loop = nullptr;
    QSize m_outer; // asked for, until the window has it with its real frame
    bool m_centred = false;
    std::optional<QPoint> m_at; // placed there instead of centred
    int m_placing = 0;          // corrections left for this showing
    QTimer m_settle;
    bool m_modalshow = false;           // inside ShowModal's show()
    std::exception_ptr m_activateerror; // thrown by FormActivate, not yet shown
};

} // namespace widgets
