// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/monthcalendar.h"

#include "platform/datetime.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace widgets {

namespace {

// The month grid, with today framed in red as the system's calendar marks it.
class MonthView : public QCalendarWidget {
  public:
    explicit MonthView(const TMonthCalendar* owner, QWidget* parent)
        : QCalendarWidget(parent), m_owner(owner) {}

  protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override {
        QCalendarWidget::paintCell(painter, rect, date);
        // Read from the owner at each painting, so a refreshed date needs no copying into the
        // view.
        if (date != m_owner->today()) return;
        // The painter is shared with the other cells, so its pen and brush are put back
        // afterwards.
        painter->save();
        painter->setPen(QPen(QColor(200, 0, 0), 1));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel beyond the rectangle's width and height. In a 40 by 20
        // cell the rectangle is 37 by 17 from (1, 1), so the frame covers columns 1 to 38 and
        // leaves one pixel free on each side.
        painter->drawRect(rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }

  private:
    const TMonthCalendar* m_owner;
};

} // namespace

TMonthCalendar::TMonthCalendar(QWidget* parent) : QWidget(parent) {
    m_view = new MonthView(this, this);
    m_view->setObjectName(QStringLiteral("MonthView"));
    m_view->setAccessibleName(QStringLiteral("Календар"));
    m_view->setSelectionMode(QCalendarWidget::SingleSelection);
    m_view->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_view->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_view->setFirstDayOfWeek(QLocale::system().firstDayOfWeek());
    m_view->setGridVisible(false);

    m_todayline = new QLabel(this);
    m_todayline->setObjectName(QStringLiteral("TodayLine"));
    m_todayline->setAlignment(Qt::AlignCenter);
    m_todayline->setCursor(Qt::PointingHandCursor);
    QFont bold = m_todayline->font();
    bold.setBold(true);
    m_todayline->setFont(bold);
    // A QLabel has no clicked signal, so eventFilter() watches for the mouse release.
    m_todayline->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_todayline);
    // Needs both the view and the label, and sets m_today, which the selection below reads.
    refreshtoday();
    m_view->setSelectedDate(m_today);
}

// Moves the marking and the text only: the selected date and the month shown stay as they are,
// even when the day has changed.
void TMonthCalendar::refreshtoday() {
    m_today = platform::now().date();
    m_todayline->setText(todaytext());
    m_view->update();
}

QString TMonthCalendar::todaytext() const {
    // At midnight the date text is the date alone.
    return QStringLiteral("Сьогодні: %1")
        .arg(platform::datetimetext(QDateTime(m_today, QTime(0, 0))));
}

bool TMonthCalendar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_todayline && event->type() == QEvent::MouseButtonRelease) {
        m_view->setSelectedDate(m_today);
        // Needed when today is already selected but another month is shown: selecting the same
        // date again doesn't turn the page back.
        m_view->setCurrentPage(m_today.year(), m_today.month());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace widgets
