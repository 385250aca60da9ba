// SPDX-License-Identifier: GPL-3.0-or-later
// The service window: its controls as made, the calendar's today, the
// calculator's value across openings, timers while it is open, and no file.
#include "accessories/servis.h"
#include "app/enduserfm.h"
#include "platform/datetime.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/modal.h"
#include "support/music.h"
#include "widgets/calculator.h"
#include "widgets/clock.h"
#include "widgets/monthcalendar.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using namespace testing_support;

// Opens the service window the way a user does, from the main window's tool bar, and checks its
// calendar, calculator and timers under a clock the tests set. The window is modal: the click that
// opens it returns only after it closes, so whatever a test does inside is passed in as a function
// and hooked up before the click. The calculator is a second modal window nested in the first.
// Form9 is the same object at each opening, which is why a chosen day or a confirmed value can
// carry over.
class Servis : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        platform::setnow(QDateTime(QDate(2024, 5, 6), QTime(9, 15, 0)));
    }
    // Opens the service window from the tool bar; `act` runs while it is open.
    void openservice(const std::function<void()>& act) {
        WhenModal when(Form9, [&] {
            act();
            Form9->Close();
        });
        Form1->ToolButton5->click();
        // Without this check a window that never opened would pass unnoticed, as the expectations
        // inside act would not run.
        EXPECT_EQ(when.times(), 1);
    }
    // Presses Button1 while the service window is open; `act` gets the calculator.
    void calculate(const std::function<void(widgets::CalculatorDialog*)>& act) {
        openservice([&] {
            onmodalwidget(Form9, [&](QWidget* w) {
                auto* d = qobject_cast<widgets::CalculatorDialog*>(w);
                ASSERT_NE(d, nullptr);
                act(d);
            });
            Form9->Button1->click();
        });
    }
};

TEST_F(Servis, ControlsAsMade) {
    start();
    EXPECT_EQ(Form9->windowTitle(), QStringLiteral("Сервіс"));
    EXPECT_EQ(Form9->Clock1->geometry(), QRect(16, 8, 185, 185));
    EXPECT_TRUE(Form9->Clock1->SecArrow());
    EXPECT_EQ(Form9->MonthCalendar1->geometry(), QRect(224, 8, 176, 193));
    EXPECT_EQ(Form9->Button1->geometry(), QRect(16, 216, 169, 25));
    EXPECT_EQ(Form9->Button1->text(), QStringLiteral("Калькулятор"));
    const QCalendarWidget* view = Form9->MonthCalendar1->view();
    EXPECT_EQ(view->selectionMode(), QCalendarWidget::SingleSelection);
    // Compared with the system's locale rather than a fixed day, so the test holds on machines
    // with other settings.
    EXPECT_EQ(view->firstDayOfWeek(), QLocale::system().firstDayOfWeek());
    EXPECT_EQ(Form9->RxCalculator1.Title, QStringLiteral("Calculator"));
    EXPECT_EQ(Form9->RxCalculator1.Value, 0);
}

TEST_F(Servis, CalendarMarksAndNamesToday) {
    start();
    openservice([] {
        EXPECT_EQ(Form9->MonthCalendar1->today(), QDate(2024, 5, 6));
        EXPECT_EQ(Form9->MonthCalendar1->findChild<QLabel*>("TodayLine")->text(),
                  QStringLiteral("Сьогодні: 06.05.2024"));
        EXPECT_EQ(Form9->MonthCalendar1->selectedDate(), QDate(2024, 5, 6));
    });
    // A day chosen and a month paged to stay at the next opening; today moves on.
    Form9->MonthCalendar1->setSelectedDate(QDate(2024, 7, 19));
    // One second past midnight: less than 15 hours after the first opening, yet a new day, so
    // today must follow the date and not the time elapsed.
    platform::setnow(QDateTime(QDate(2024, 5, 7), QTime(0, 0, 1)));
    openservice([] {
        EXPECT_EQ(Form9->MonthCalendar1->selectedDate(), QDate(2024, 7, 19));
        EXPECT_EQ(Form9->MonthCalendar1->view()->monthShown(), 7);
        EXPECT_EQ(Form9->MonthCalendar1->todaytext(), QStringLiteral("Сьогодні: 07.05.2024"));
        // The today line goes back to today.
        QTest::mouseClick(Form9->MonthCalendar1->findChild<QLabel*>("TodayLine"), Qt::LeftButton);
        EXPECT_EQ(Form9->MonthCalendar1->selectedDate(), QDate(2024, 5, 7));
        EXPECT_EQ(Form9->MonthCalendar1->view()->monthShown(), 5);
    });
}

// The display is read before any key is pressed, so it shows what the last opening left. 2+3= with
// OK keeps 5; *7= then works on that 5, but Cancel drops the 35, and the third opening shows 5
// again.
TEST_F(Servis, CalculatorKeepsAConfirmedValueOnly) {
    start();
    QString shown;
    calculate([&](widgets::CalculatorDialog* d) {
        shown = d->display();
        QTest::keyClicks(d, "2+3=");
        d->OKButton->click();
    });
    EXPECT_EQ(shown, QStringLiteral("0"));
    calculate([&](widgets::CalculatorDialog* d) {
        shown = d->display();
        QTest::keyClicks(d, "*7=");
        d->CancelButton->click();
    });
    EXPECT_EQ(shown, QStringLiteral("5"));
    calculate([&](widgets::CalculatorDialog* d) {
        shown = d->display();
        d->CancelButton->click();
    });
    EXPECT_EQ(shown, QStringLiteral("5"));
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(Servis, TimersGoOnWhileItIsOpen) {
    // Written before start(), so the tune is already there when the program comes up.
    dir.write("midi/tune.mid", midinote(300));
    start();
    // A null moment replaces the fixed one from SetUp, as this test waits on running timers.
    platform::setnow(QDateTime());
    Form1->ToolButton4->click(); // the music on
    openservice([] {
        // Both spies are made inside the open window, so ticks from before it opened do not count.
        QSignalSpy clockticks(Form9->Clock1->ticker(), &QTimer::timeout);
        QSignalSpy musicticks(Form1->Timer1, &QTimer::timeout);
        EXPECT_TRUE(clockticks.wait(1500));
        // The count is checked instead of calling wait again, because the music timer may already
        // have ticked during the wait for the clock.
        EXPECT_TRUE(waitfor([&] { return musicticks.count() > 0; }, 1500));
        // The short piece ended and the watch started it again meanwhile.
        auto ended = [] { return Form1->MediaPlayer1.Position() == Form1->MediaPlayer1.Length(); };
        // The order matters: the position must first reach the piece's length and then leave it,
        // which only a restart brings about.
        EXPECT_TRUE(waitfor(ended, 2000));
        EXPECT_TRUE(waitfor([&] { return !ended(); }, 2000));
    });
    EXPECT_TRUE(Form1->Timer1->isActive());
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(Servis, ReadsAndWritesNoFile) {
    start();
    // Put in after start(), so the files read at startup are not counted. It wraps the real file
    // layer.
    platform::FailingFileOps counting(platform::fileops());
    platform::setfileops(&counting);
    calculate([](widgets::CalculatorDialog* d) {
        QTest::keyClicks(d, "12+30=");
        d->OKButton->click();
    });
    // Taken out before the counts are checked, and before counting, a local object, is destroyed
    // while still in use.
    platform::setfileops(nullptr);
    using Op = platform::FailingFileOps::Op;
    // The number of the operation is printed on failure, to tell which kind of file access took
    // place.
    for (Op op :
         {Op::Stat, Op::ReadAll, Op::ListDir, Op::WriteNew, Op::RenameReplace, Op::RenameNoReplace,
          Op::CopyNoReplace, Op::RemoveFile, Op::MakeDir, Op::RemoveDir, Op::LockDir})
        EXPECT_EQ(counting.calls(op), 0) << int(op);
}

} // namespace
