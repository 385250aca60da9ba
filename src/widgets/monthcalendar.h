// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The month calendar: one month, today's date marked and named on a line
// below the month, single-day selection, the first day of the week from the
// locale. Clicking the today line goes to today.
#include <QCalendarWidget>
#include <QDate>
#include <QWidget>

class QLabel;

namespace widgets {

class TMonthCalendar : public QWidget {
    Q_OBJECT
  public:
    explicit TMonthCalendar(QWidget* parent = nullptr);

    // The date the marking and the today line show; taken from the clock
    // when the calendar is made and by refreshtoday().
    QDate today() const { return m_today; }
    void refreshtoday();
    QString todaytext() const;

    QCalendarWidget* view() const { return m_view; }
    QDate selectedDate() const { return m_view->selectedDate(); }
    void setSelectedDate(const QDate& date) { m_view->setSelectedDate(date); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCalendarWidget* m_view;
    QLabel* m_todayline;
    QDate m_today;
};

} // namespace widgets
