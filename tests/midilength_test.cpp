// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI length parser: lengths worked out by hand, damaged files, and the
// metrical form of SMPTE files.
#include "sound/midilength.h"
#include "support/music.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using platform::midilengthms;
using platform::midimetrical;

Track notes(quint32 length, int key = 60) {
    Track t;
    t.noteon(0, key).noteoff(length, key).end();
    return t;
}

TEST(MidiLength, HandWorkedLengths) {
    struct Case {
        const char* what;
        QByteArray file;
        qint64 ms;
    };
    const Case cases[] = {
        // 480 ticks a quarter at the default 500,000 µs: 480 ticks = 500 ms.
        {"format 0, default tempo", smf(0, 480, {notes(480)}), 500},
        {"format 0, one tempo at the start",
         smf(0, 480, {Track().tempo(0, 1000000).noteon(0, 60).noteoff(960, 60).end()}), 2000},
        // 960 ticks at 500 ms a quarter (1000 ms), then 960 at 250 ms a quarter (500 ms).
        {"format 1, conductor track speeds up",
         smf(1, 480, {Track().tempo(0, 500000).tempo(960, 250000).end(), notes(1920)}), 1500},
        // The tempo in the second track counts for the first: 480 ticks at 500 ms
        // (500 ms), 1440 at 1 s a quarter (3000 ms).
        {"tempo change in a later track",
         smf(1, 480, {notes(1920), Track().tempo(480, 1000000).end()}), 3500},
        // 240 at 500 ms/q (250 ms), 480 at 600 ms/q (600 ms), 240 at 400 ms/q (200 ms).
        {"tempo changes interleaved across tracks",
         smf(1, 480, {Track().tempo(240, 600000).end(720), Track().tempo(720, 400000).end(240)}),
         1050},
        {"the longest track sets the length", smf(1, 480, {notes(480), notes(1440), notes(960)}),
         1500},
        // The change at the very end of the music changes nothing.
        {"tempo change at the last tick",
         smf(1, 96, {Track().tempo(192, 100000).end(), notes(192)}), 1000},
        {"end of track after a delta",
         smf(0, 480, {Track().noteon(0, 60).noteoff(480, 60).end(480)}), 1000},
        {"no end-of-track event", smf(0, 480, {Track().noteon(0, 60).noteoff(240, 60)}), 250},
        // Events after the end of track are not played.
        {"events after the end", smf(0, 480, {Track().noteon(0, 60).end(480).noteoff(4800, 60)}),
         500},
        // 0x83 0x60 = 480 as a two-byte delta; running status for the note-offs.
        {"running status and long deltas",
         smf(0, 480,
             {Track()
                  .raw(0, QByteArray("\x90\x3C\x64", 3))
                  .raw(0, QByteArray("\x40\x64", 2))
                  .raw(480, QByteArray("\x3C\x00", 2))
                  .raw(480, QByteArray("\x40\x00", 2))
                  .end()}),
         1000},
        {"sysex, text and program change",
         smf(0, 480,
             {Track()
                  .raw(0, QByteArray("\xF0\x05\x7E\x7F\x09\x01\xF7", 7))
                  .raw(0, "\xFF\x03\x04Name")
                  .raw(0, QByteArray("\xC0\x10", 2))
                  .raw(0, QByteArray("\xD0\x40", 2))
                  .noteon(0, 60)
                  .noteoff(240, 60)
                  .end()}),
         250},
        // 12 ticks at 500 ms/q and 480 a quarter: 12.5 ms, rounded up.
        {"half a millisecond rounds up", smf(0, 480, {notes(12)}), 13},
        {"a third of a millisecond rounds down", smf(0, 3, {Track().tempo(0, 1000).end(1)}), 0},
        // 25 frames of 40 ticks: 1000 ticks a second; the tempo event counts for nothing.
        {"SMPTE 25 fps",
         smf(1, smptedivision(25, 40), {Track().tempo(0, 250000).end(), notes(2500)}), 2500},
        {"SMPTE 30 fps", smf(0, smptedivision(30, 80), {notes(3600)}), 1500},
        {"SMPTE 24 fps", smf(0, smptedivision(24, 4), {notes(48)}), 500},
        // 29.97 fps × 100 ticks = 2997.003 ticks a second: 2997 ticks = 0.999999 s.
        {"SMPTE 29.97 fps", smf(0, smptedivision(29, 100), {notes(2997)}), 1000},
        // Ten minutes of drop-frame time code are 17,982 frames: 599.9994 s.
        {"SMPTE 29.97 fps, ten minutes", smf(0, smptedivision(29, 1), {notes(17982)}), 599999},
        {"an empty track", smf(0, 480, {Track().end()}), 0},
        // The largest delta at the slowest tempo, one tick a quarter note.
        {"no overflow", smf(0, 1, {Track().tempo(0, 0xFFFFFF).end(0x0FFFFFFF)}), 4503599342158},
    };
    for (const Case& c : cases) {
        const std::optional<qint64> ms = midilengthms(c.file);
        ASSERT_TRUE(ms.has_value()) << c.what;
        EXPECT_EQ(*ms, c.ms) << c.what;
    }
}

// At one tick a quarter note and the slowest tempo, 2,048,000 of the largest
// deltas last just under 2^63 ms, one more just over: that length is unknown.
TEST(MidiLength, ALengthBeyondTheRangeIsUnknownNotWrapped) {
    auto longest = [](int deltas) {
        const QByteArray sysex("\xF7\x00", 2); // an empty system exclusive event
        const QByteArray more = (vlq(0x0FFFFFFF) + sysex).repeated(deltas - 1);
        return smf(0, 1, {Track().tempo(0, 0xFFFFFF).raw(0x0FFFFFFF, sysex + more).end()});
    };
    EXPECT_EQ(midilengthms(longest(2048000)), 9223371452739225600);
    const QByteArray beyond = longest(2048001);
    EXPECT_EQ(midilengthms(beyond), -1);
}

TEST(MidiLength, ChunksOfOtherKindsAreSkipped) {
    const QByteArray alien = QByteArray("XFIH\x00\x00\x00\x03"
                                        "abc",
                                        11);
    const QByteArray head = smf(1, 480, {});
    QByteArray file = head + alien + notes(480).chunk() + alien + notes(960).chunk();
    EXPECT_EQ(midilengthms(file), 1000);
    // A longer header than six bytes is passed over too.
    QByteArray longheader = file;
    longheader.replace(4, 4, QByteArray("\x00\x00\x00\x08", 4));
    longheader.insert(14, QByteArray(2, '\0'));
    EXPECT_EQ(midilengthms(longheader), 1000);
}

TEST(MidiLength, DamagedFilesHaveNoLength) {
    QByteArray cut = smf(0, 480, {notes(480)});
    cut.chop(3);
    QByteArray longchunk = smf(0, 480, {notes(480)});
    longchunk[21] = char(longchunk[21] + 1); // the track claims one byte more than there is
    const struct {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"empty", {}},
        {"text named .mid", "This is not music, only a note\n"},
        {"header cut short", QByteArray("MThd\x00\x00\x00\x06\x00\x00", 10)},
        {"header length below six",
         QByteArray("MThd\x00\x00\x00\x04\x00\x00\x00\x01", 12) + notes(480).chunk()},
        {"no track", smf(0, 480, {})},
        {"track cut short", cut},
        {"chunk longer than the file", longchunk},
        {"data byte without running status",
         smf(0, 480, {Track().raw(0, QByteArray("\x3C\x64", 2)).end()})},
        {"note cut short", smf(0, 480, {Track().raw(0, QByteArray("\x90\x3C", 2))})},
        {"five-byte delta", smf(0, 480, {}) + "MTrk" + QByteArray("\x00\x00\x00\x08", 4) +
                                QByteArray("\x81\x81\x81\x81\x01\xFF\x2F\x00", 8)},
        {"meta longer than the track", smf(0, 480,
                                           {Track().raw(0, QByteArray("\xFF\x01\x10"
                                                                      "ab",
                                                                      5))})},
        {"division zero", smf(0, 0, {notes(480)})},
        {"SMPTE 27 fps", smf(0, smptedivision(27, 40), {notes(480)})},
        {"SMPTE no ticks a frame", smf(0, smptedivision(25, 0), {notes(480)})},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(midilengthms(c.file).has_value()) << c.what;
}

TEST(MidiMetrical, SmpteFilesKeepTheirTimeWithMetricalDivision) {
    const QByteArray files[] = {
        smf(1, smptedivision(25, 40),
            {Track().tempo(0, 250000).tempo(100, 900000).end(), notes(2500)}),
        smf(0, smptedivision(30, 80), {notes(3600)}),
        smf(1, smptedivision(29, 100), {notes(2997), Track().tempo(500, 123456).end(8000)}),
        smf(0, smptedivision(24, 255), {notes(100000)}),
    };
    for (const QByteArray& file : files) {
        const QByteArray metrical = midimetrical(file);
        EXPECT_FALSE(uchar(metrical[12]) & 0x80) << "metrical division";
        EXPECT_EQ(midilengthms(metrical), midilengthms(file));
    }
    // 25 × 40 = 1000 ticks a quarter, and the first track starts at 1 s a quarter.
    const QByteArray metrical = midimetrical(files[0]);
    EXPECT_EQ(metrical.mid(12, 2), QByteArray("\x03\xE8", 2));
    EXPECT_EQ(metrical.mid(22, 7), QByteArray("\x00\xFF\x51\x03\x0F\x42\x40", 7));
}

TEST(MidiMetrical, OtherBytesComeBackAsTheyAre) {
    const QByteArray files[] = {
        smf(1, 480, {Track().tempo(0, 400000).end(), notes(480)}), "not a MIDI file", {}};
    for (const QByteArray& file : files)
        EXPECT_EQ(midimetrical(file), file);
}

} // namespace
