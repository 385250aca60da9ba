#pragma once
// The base of every window: made once at start-up and kept for the whole run.
//
// ShowModal() shows the window modally and returns when it has closed.
// FormActivate runs each time the window is shown; FormClose runs on every way
// of closing (close box, Close(), a key the window maps to closing). An error
// thrown from FormClose is shown in the default error box and cancels the
// closing: the window stays open.
#include <QFont>
#include <QWidget>

class QEventLoop;

namespace widgets {

// MS Sans Serif 8 point, the windows' font, or the nearest this system has.
QFont formfont();
// The pixel height of `points` at 96 dots per inch, so a text is as tall as on
// the desktop the windows were laid out for, whatever this screen reports.
inline int pixelsforpoints(int points) {
    return (points * 96 + 36) / 72;
}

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
    // Object name, caption and outer size, centred on the screen.
    void setupwindow(const QString& objectname, const QString& caption, int width, int height);

  protected:
    virtual void FormActivate() {}
    virtual void FormClose() {}

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QEventLoop* m_loop = nullptr;
    QSize m_outer; // asked for before the frame was known
};

} // namespace widgets
