// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
// The music button and its watch: switching, the choice of pieces, failures
// that switch the music off, music under modal windows, and the end with the
// main window.
#include "accessories/about.h"
#include "app/enduserfm.h"
#include "app/windows.h"
#include "platform/datetime.h"
#include "sound/mediaplayer.h"
#include "storage/fileops.h"
#include "storage/paths.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/modal.h"
#include "support/music.h"

#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <set>

namespace {

using namespace testing_support;
using widgets::BoxKind;

// Fills a midi folder with generated files, starts the application on it and clicks the real
// button, then judges the result by the button's tooltip, the timer's state and the player's file
// and position. The helpers reach all of this through the global Form1, so startwith comes first
// in every test. A click turns the music on or off, and Timer1Timer opens the next piece once the
// current one has ended. Sound plays in real time, so the tests poll for a state under a time
// limit instead of assuming it.
const QString starttip = QStringLiteral("Старт");
const QString stop = QStringLiteral("Стоп");
// The other letters are those of starttip, so the two look alike on screen yet compare unequal.
// That lets a test tell the tip before the first start from the tip after the music was switched
// off.
const QString restart = QString::fromUtf8("C\u0442\u0430\u0440\u0442"); // the Latin C

class Music : public AppFixture {
  public:
    // Leaves the application unstarted: startwith starts it once the music files are in place.
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
    }
    // With an empty list the midi directory still exists but holds nothing.
    void startwith(const QList<QPair<QString, QByteArray>>& files) {
        dir.mkdir("midi");
        for (const auto& [name, bytes] : files)
            dir.write("midi/" + name, bytes);
        AppFixture::start();
    }
    // The test calls the watch itself: the timer's own ticks would come between.
    static void watchbyhand() { Form1->Timer1->setInterval(24 * 3600 * 1000); }
    static QString tip() { return Form1->ToolButton4->toolTip(); }
    static bool on() { return Form1->Timer1->isActive(); }
    static platform::TMediaPlayer& player() { return Form1->MediaPlayer1; }
    static QString playing() { return platform::namepart(player().FileName()); }
    // The end is read from the position having reached the length; no event is awaited.
    static bool ended() { return player().Position() == player().Length(); }
    // Clicks the button with the clock at this time of day (it seeds the choice).
    static void press(int ms = 0) {
        // The clock must be set before the click that reads it. The date is fixed, so equal values
        // of ms name the same moment: 123456 is 00:02:03.456.
        platform::setnow(QDateTime(QDate(2024, 5, 6), QTime::fromMSecsSinceStartOfDay(ms)));
        Form1->ToolButton4->click();
    }
    QStringList errors() const {
        QStringList texts;
        for (const auto& box : boxes->shown())
            if (box.kind == BoxKind::Error) texts << box.text;
        return texts;
    }
};

TEST_F(Music, EmptyListSaysSoAndChangesNothing) {
    startwith({});
    boxes->expect(BoxKind::Warning, QStringLiteral("Відсутні записи для відтворення"));
    press();
    // Nothing pending means that the expected warning really came.
    EXPECT_EQ(boxes->pending(), 0);
    EXPECT_EQ(tip(), starttip);
    EXPECT_FALSE(on());
    EXPECT_FALSE(player().isopen());
}

TEST_F(Music, OnOffAndOnAgain) {
    startwith({{"tune.mid", midinote(5000)}});
    EXPECT_EQ(tip(), starttip);
    EXPECT_FALSE(on());
    EXPECT_EQ(Form1->Timer1->interval(), 1000);

    press();
    EXPECT_TRUE(platform::soundloaded()); // with the first piece
    EXPECT_EQ(tip(), stop);
    EXPECT_TRUE(on());
    EXPECT_EQ(player().FileName(), dir.path("midi/tune.mid"));
    EXPECT_TRUE(waitfor([] { return platform::mixlevels().peak > 1000; }, 3000));
    // Gives the last position check its meaning: a piece that went on from where it stopped would
    // stand at 300 or more, a fresh one below.
    ASSERT_TRUE(waitfor([] { return player().Position() >= 300; }, 3000));

    press(); // off: the sound stops at once
    EXPECT_EQ(tip(), restart);
    EXPECT_FALSE(on());
    EXPECT_FALSE(player().isopen());
    // Forgets the loud frames mixed so far. The wait for more than 8192 new ones then makes the
    // peak of 0 a measurement of real output, not of an empty interval.
    platform::resetmixlevels();
    EXPECT_TRUE(waitfor([] { return platform::mixlevels().frames > 8192; }, 3000));
    EXPECT_EQ(platform::mixlevels().peak, 0);

    press(); // on again: a piece from its beginning
    EXPECT_EQ(tip(), stop);
    EXPECT_TRUE(on());
    EXPECT_LT(player().Position(), 300);
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(Music, FailuresSwitchTheMusicOffAfterOneMessage) {
    const struct {
        const char* what;
        QByteArray bytes;
        bool remove;      // gone after the listing
        bool nosoundfont; // cannot be played after it opened
        const char* says;
    } cases[] = {
        {"file gone", midinote(500), true, false, "does not exist"},
        {"text named .mid", "no music here\n", false, false, "is not a MIDI"},
        {"WAV with no channels", WavFormat().channels(0).align(2).file(QByteArray(400, '\0')),
         false, false, "damaged"},
        {"no sound font", midinote(500), false, true, "sound font"},
    };
    for (const auto& c : cases) {
        startwith({{"piece.mid", c.bytes}});
        boxes->allowany();
        if (c.remove) QFile::remove(dir.path("midi/piece.mid"));
        if (c.nosoundfont) platform::setsoundfonts({dir.path("none.sf2")});
        press();
        // Put back before the first ASSERT, which would leave the test at once and hand the
        // missing font on to later ones.
        platform::setsoundfonts(platform::defaultsoundfonts());
        ASSERT_EQ(errors().size(), 1) << c.what;
        EXPECT_TRUE(errors()[0].contains(dir.path("midi/piece.mid"))) << errors()[0].toStdString();
        EXPECT_TRUE(errors()[0].contains(QLatin1String(c.says))) << errors()[0].toStdString();
        EXPECT_EQ(tip(), restart) << c.what;
        EXPECT_FALSE(on()) << c.what;
        EXPECT_FALSE(player().isopen()) << c.what;
        // The watch is not running: no fresh message comes.
        QTest::qWait(1300);
        // The wait of 1300 ms is longer than the timer's one second, so a watch still running
        // would have ticked and added a second message.
        EXPECT_EQ(errors().size(), 1) << c.what;
        // Gives the next case a fresh application and folder. After the last case, SetUp leaves a
        // fixture for the framework's own TearDown.
        TearDown();
        started = false;
        SetUp();
    }
}

TEST_F(Music, TheWatchLeavesAPlayingPieceAlone) {
    startwith({{"short.mid", midinote(200)}, {"long.wav", sinewav(4000)}});
    watchbyhand();
    // Find a clock time whose first choice is the long piece.
    int ms = 0;
    // The loop leaves with the music on. When the short piece came first, the inner press switches
    // it off, the clock moves on 7 ms (0, 7, 14 and so on) and the loop's own press switches it on
    // with the new seed.
    for (press(ms); playing() != "long.wav"; press(ms)) {
        press(ms); // off
        ms += 7;
    }
    ASSERT_TRUE(waitfor([] { return player().Position() >= 200; }, 3000));
    const qint64 before = player().Position();
    Form1->Timer1Timer();
    EXPECT_EQ(playing(), QStringLiteral("long.wav"));
    EXPECT_GE(player().Position(), before); // not started again
    press(ms);
}

TEST_F(Music, OneFilePlaysAgainAndAgain) {
    startwith({{"only.mid", midinote(200)}});
    watchbyhand();
    press();
    for (int round = 0; round < 3; ++round) {
        // The watch acts on a finished piece, so the end must be reached before it is called.
        ASSERT_TRUE(waitfor(ended, 3000));
        Form1->Timer1Timer();
        EXPECT_EQ(playing(), QStringLiteral("only.mid"));
        EXPECT_LT(player().Position(), player().Length()) << "started again";
    }
}

TEST_F(Music, TheTimerStartsTheNextPieceWithinASecondOfTheEnd) {
    startwith({{"short.mid", midinote(300)}});
    press();
    ASSERT_TRUE(waitfor(ended, 3000));
    // The next tick of the one-second timer opens it again from its beginning.
    EXPECT_TRUE(waitfor([] { return !ended(); }, 1500));
    EXPECT_TRUE(on());
}

TEST_F(Music, EitherOfTwoFilesComesFirstAndNext) {
    startwith({{"a.mid", midinote(20)}, {"b.wav", sinewav(20)}});
    watchbyhand();
    std::set<QString> first, next;
    // Seeds lie 1013 ms apart, so both the seconds and the milliseconds change: 0, 1.013 s, 2.026
    // s. The loop ends early once both files have been seen in both places.
    for (int seed = 0; seed < 24 && (first.size() < 2 || next.size() < 2); ++seed) {
        press(seed * 1013);
        first.insert(playing());
        ASSERT_TRUE(waitfor(ended, 3000));
        Form1->Timer1Timer();
        next.insert(playing());
        press(seed * 1013); // off
    }
    EXPECT_EQ(first, (std::set<QString>{"a.mid", "b.wav"}));
    EXPECT_EQ(next, (std::set<QString>{"a.mid", "b.wav"}));
}

TEST_F(Music, TheSameClockGivesTheSamePieces) {
    startwith({{"a.mid", midinote(20)}, {"b.mid", midinote(20)}, {"c.mid", midinote(20)}});
    watchbyhand();
    QStringList runs[2];
    for (QStringList& run : runs) {
        press(123456);
        for (int i = 0; i < 6; ++i) {
            run << playing();
            ASSERT_TRUE(waitfor(ended, 3000));
            Form1->Timer1Timer();
        }
        // Six names are recorded and the seventh piece is on by now; this press switches it off.
        // Its clock time does not matter, as the next run sets 123456 again.
        press(0);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(Music, MusicGoesOnWhileAModalWindowIsOpen) {
    startwith({{"short.mid", midinote(300)}});
    press();
    int restarts = 0;
    WhenModal about(AboutBox, [&] {
        qint64 last = player().Position();
        waitfor(
            [&] {
                const qint64 now = player().Position();
                // A position that falls, say from 300 to 10, can only come from a new start. Two
                // of them need about two ticks of the one-second timer, well within the 4000 ms.
                if (now < last) ++restarts;
                last = now;
                return restarts >= 2;
            },
            4000);
        AboutBox->Close();
    });
    // Does not return until the window is closed, which the function given to WhenModal does.
    Form1->ToolButton3->click();
    EXPECT_GE(restarts, 2);
    EXPECT_TRUE(on());
}

TEST_F(Music, TheMusicEndsWithTheMainWindow) {
    startwith({{"long.mid", midinote(5000)}});
    press();
    ASSERT_TRUE(player().isopen());
    EXPECT_FALSE(platform::audiodriver().isEmpty());
    app::destroywindows();
    // The windows are gone already, so the fixture must not take the application for a running
    // one.
    started = false;
    EXPECT_TRUE(platform::audiodriver().isEmpty()); // no device, no audio thread
}

TEST_F(Music, NoCatalogFileIsReadOrWritten) {
    startwith({{"tune.mid", midinote(100)}});
    watchbyhand();
    const QByteArray before = dir.read("cab1/F1/DOC.INI") + dir.read("bookcase.ini");
    const QStringList entries = dir.entries() + dir.entries("cab1/F1");
    // Installed after the start, so the reading done there is not counted.
    platform::FailingFileOps counting(platform::fileops());
    platform::setfileops(&counting);
    press();
    ASSERT_TRUE(waitfor(ended, 3000));
    Form1->Timer1Timer();
    press();
    platform::setfileops(nullptr);
    using Op = platform::FailingFileOps::Op;
    // The click and the watch open the piece once each; the second click switches off and reads
    // nothing.
    EXPECT_EQ(counting.calls(Op::ReadAll), 2); // the two openings of the piece
    for (Op op : {Op::ListDir, Op::WriteNew, Op::RenameReplace, Op::RenameNoReplace,
                  Op::CopyNoReplace, Op::RemoveFile, Op::MakeDir, Op::RemoveDir, Op::LockDir})
        EXPECT_EQ(counting.calls(op), 0) << int(op);
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI") + dir.read("bookcase.ini"), before);
    EXPECT_EQ(dir.entries() + dir.entries("cab1/F1"), entries);
}

} // namespace
