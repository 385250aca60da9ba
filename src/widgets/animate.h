// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The animation control of the copy, move and delete windows: a short picture
// of the file operation, drawn here frame by frame. While it is active it plays
// whenever it is shown, from frame 1 to its stop frame and round again, and it
// stops as soon as it is hidden (its window closing hides it).
#include <QWidget>

class QTimer;

namespace widgets {

class TAnimate : public QWidget {
    Q_OBJECT
  public:
    // The pictures: a document filed from a folder into a cabinet drawer
    // (26 frames), a document thrown from a folder into a bin (24 frames).
    enum class CommonAvi { None, CopyFile, DeleteFile };

    explicit TAnimate(QWidget* parent = nullptr);

    // Chooses the picture; the stop frame becomes its last frame.
    void setcommonavi(CommonAvi avi);
    CommonAvi commonavi() const { return m_avi; }
    // Frames of the picture (0 for None).
    int framecount() const;
    // The last frame played, 1 to framecount().
    void setstopframe(int frame);
    int stopframe() const { return m_stop; }
    void setactive(bool active);
    bool active() const { return m_active; }
    // Frames are advancing right now.
    bool playing() const;
    // The frame on show, 1-based; seek() shows another (1 to the stop frame).
    int frame() const { return m_frame; }
    void seek(int frame);

    // Time between frames.
    static constexpr int frameinterval = 70; // ms

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void updatetimer();
    void step();

    QTimer* m_timer;
    CommonAvi m_avi = CommonAvi::None;
    int m_stop = 0;
    int m_frame = 1;
    bool m_active = false;
};

} // namespace widgets
