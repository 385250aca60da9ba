// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The analog clock: a round face in the button-face colour with hour, minute
// and (when SecArrow is on) second hands, showing the local time and redrawn
// every second by its own timer, whatever else the program does.
#include <QTime>
#include <QTimer>
#include <QWidget>

namespace widgets {

// Hand angles in degrees clockwise from twelve o'clock. The hour hand moves
// with the minutes and seconds, the minute hand with the seconds; the second
// hand jumps from second to second.
struct HandAngles {
    double hour;
    double minute;
    double second;
};
HandAngles handangles(const QTime& time);

class TClock : public QWidget {
    Q_OBJECT
  public:
    explicit TClock(QWidget* parent = nullptr);

    bool SecArrow() const { return m_secarrow; }
    void setSecArrow(bool shown);
    // The time the face shows: the current local time.
    QTime time() const;
    QTimer* ticker() { return &m_timer; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void tick();
    QTimer m_timer;
    bool m_secarrow = false;
};

} // namespace widgets
