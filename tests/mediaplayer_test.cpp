// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
// The media player: real sound through SDL's dummy driver (the post-mix levels
// show what reaches the device), content checks, position semantics, the
// device fallback and the end of the audio with the player.
#include "platform/errors.h"
#include "sound/mediaplayer.h"
#include "support/music.h"
#include "support/opener.h"
#include "support/tempdir.h"

#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace testing_support;
using platform::MusicFormat;
using platform::TMediaPlayer;

// A loud sample of the mix: far above dither or rounding noise.
constexpr int loud = 1000;

// Feeds generated music files to TMediaPlayer and checks what reaches the mix and what the player
// reports. A test writes bytes into its own temporary directory, opens the path and then polls the
// mix levels or Position, because playback goes on beside the test. The levels belong to the whole
// mix and not to one player, so the helpers reset them before they measure. Errors become strings,
// which lets a test check the message and the player's state after a failed call.
class MediaPlayer : public ::testing::Test {
  public:
    QString write(const QString& name, const QByteArray& bytes) {
        dir.write(name, bytes);
        return dir.path(name);
    }
    // Opens and plays; the mix must carry sound soon after.
    void playandhear(TMediaPlayer& player, const QString& path) {
        player.SetFileName(path);
        player.Open();
        // Reset between Open and Play: a peak left by an earlier piece would end the wait below at
        // once.
        platform::resetmixlevels();
        player.Play();
        EXPECT_TRUE(waitfor([] { return platform::mixlevels().peak > loud; }, 3000))
            << path.toStdString() << " peak " << platform::mixlevels().peak;
    }
    // After the sound stopped, the device goes on receiving digital silence.
    static void expectsilence() {
        platform::resetmixlevels();
        // The frame count shows that the device still runs; a peak of 0 alone would also hold if
        // nothing were mixed.
        EXPECT_TRUE(waitfor([] { return platform::mixlevels().frames > 8192; }, 3000));
        EXPECT_EQ(platform::mixlevels().peak, 0);
    }
    // Gives the message of a platform::Error, or a null string if act ends normally, so callers
    // read an empty result as success. Other exceptions pass through and fail the test.
    static QString errorof(const std::function<void()>& act) {
        try {
            act();
        } catch (const platform::Error& e) {
            return e.message();
        }
        return {};
    }
    TempDir dir;
};

TEST(MusicFormat, ContentDecidesNotTheName) {
    // The tag sits at byte 1080, so 1080 + 4 = 1084 is the shortest buffer that holds it; the tag
    // at 44 needs 48 bytes in the same way.
    QByteArray mod(1084, '\0');
    mod.replace(1080, 4, "M.K.");
    QByteArray s3m(48, '\0');
    s3m.replace(44, 4, "SCRM");
    const struct {
        QByteArray bytes;
        MusicFormat format;
    } cases[] = {
        {midinote(100), MusicFormat::Midi},
        {sinewav(10), MusicFormat::Wave},
        {QByteArray("FORM\0\0\0\0AIFF", 12), MusicFormat::Wave},
        {"OggS\0\x02", MusicFormat::Ogg},
        {"fLaC\0\0\0\x22", MusicFormat::Flac},
        {"ID3\x04\0", MusicFormat::Mp3},
        {QByteArray("\xFF\xFB\x90\x64", 4), MusicFormat::Mp3},
        {"Extended Module: tune", MusicFormat::Module},
        {"IMPMtune", MusicFormat::Module},
        {s3m, MusicFormat::Module},
        {mod, MusicFormat::Module},
        {"MThis is a text file", MusicFormat::None},
        {"RIFF\0\0\0\0AVI LIST", MusicFormat::None},
        {QByteArray("\xFF\xD8\xFF\xE0", 4), MusicFormat::None}, // a JPEG
        {"", MusicFormat::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::musicformat(c.bytes), c.format) << c.bytes.left(16).toHex().data();
}

TEST_F(MediaPlayer, WaveAndMidiReallySoundAndCloseLeavesSilence) {
    TMediaPlayer player;
    // Three seconds leave each piece still sounding when Close cuts it. One player takes both in
    // turn, so it must open again after Close.
    const QString files[] = {write("tone.wav", sinewav(3000)), write("note.mid", midinote(3000))};
    for (const QString& path : files) {
        playandhear(player, path);
        player.Close();
        EXPECT_FALSE(player.isopen());
        expectsilence();
    }
    // Close ended the pieces but not the device, which keeps its driver while the player lives.
    EXPECT_EQ(platform::audiodriver(), QStringLiteral("dummy"));
}

TEST_F(MediaPlayer, SmpteMidiIsHeardForItsWholeLength) {
    // 25 frames of 40 ticks: 1000 ticks a second; a 600 ms note.
    Track t;
    t.raw(0, QByteArray("\xC0\x00", 2)).noteon(0, 69, 127).noteoff(600, 69).end();
    TMediaPlayer player;
    playandhear(player, write("smpte.mid", smf(0, smptedivision(25, 40), {t})));
    EXPECT_EQ(player.Length(), 600);
}

TEST_F(MediaPlayer, PositionRunsToTheLengthAndStaysThere) {
    const struct {
        const char* name;
        QByteArray bytes;
        qint64 length;
    } cases[] = {{"short.mid", midinote(300), 300}, {"short.wav", sinewav(300), 300}};
    for (const auto& c : cases) {
        TMediaPlayer player;
        player.SetFileName(write(c.name, c.bytes));
        player.Open();
        EXPECT_EQ(player.Length(), c.length) << c.name;
        EXPECT_EQ(player.Position(), 0) << c.name;
        player.Play();
        EXPECT_TRUE(waitfor([&] { return player.Position() > 0; }, 1000)) << c.name;
        EXPECT_LE(player.Position(), player.Length()) << c.name;
        // ASSERT, because the checks below mean nothing unless the end was reached; a failure here
        // also skips the remaining row.
        ASSERT_TRUE(waitfor([&] { return player.Position() == player.Length(); }, 3000)) << c.name;
        // No rewind: the ended piece stays at its end, and Play does not start it again.
        QTest::qWait(150);
        EXPECT_EQ(player.Position(), c.length) << c.name;
        player.Play();
        QTest::qWait(50);
        EXPECT_EQ(player.Position(), c.length) << c.name;
    }
}

TEST_F(MediaPlayer, CloseStopsThePositionAndLeavesNoLength) {
    TMediaPlayer player;
    player.SetFileName(write("long.mid", midinote(5000)));
    player.Open();
    player.Play();
    // At 100 ms or more of 5000 the piece is in mid-play, so two equal readings after Close mean
    // that the clock stopped, not that it never started or had reached the end.
    ASSERT_TRUE(waitfor([&] { return player.Position() >= 100; }, 2000));
    player.Close();
    const qint64 stopped = player.Position();
    QTest::qWait(100);
    EXPECT_EQ(player.Position(), stopped);
    // Length throws once the piece is closed, while Position still answers.
    EXPECT_FALSE(errorof([&] { player.Length(); }).isEmpty());
    player.Close(); // nothing open: nothing happens
    EXPECT_FALSE(errorof([&] { player.Play(); }).isEmpty());
}

TEST_F(MediaPlayer, OpenClosesThePlayingPieceFirst) {
    TMediaPlayer player;
    playandhear(player, write("a.mid", midinote(5000)));
    player.SetFileName(write("b.wav", sinewav(2000)));
    // No Close before this: Open itself has to end a.mid. Length 2000 instead of 5000 shows that
    // the new piece took its place.
    player.Open();
    EXPECT_EQ(player.Position(), 0);
    EXPECT_EQ(player.Length(), 2000);
    expectsilence(); // opened, not yet played
    player.Play();
    EXPECT_TRUE(waitfor([] { return platform::mixlevels().peak > loud; }, 3000));
}

TEST_F(MediaPlayer, OpenChecksTheContentAndNamesTheFile) {
    QByteArray damaged = midinote(500);
    // Only the tail is lost. The header still marks the file as MIDI, so the complaint must be
    // "damaged" and not "is not a MIDI".
    damaged.chop(5);
    const QByteArray pcm(4410, '\0');
    // A sampler chunk that claims 100,000 loops and holds one.
    const QByteArray loops = riffchunk(
        "smpl", QByteArray(28, '\0') + QByteArray("\xA0\x86\x01\0", 4) + QByteArray(28, '\0'));
    const struct {
        const char* name;
        std::optional<QByteArray> bytes; // none: the file does not exist
        const char* says;
    } failing[] = {
        {"text.mid", QByteArray("Not music at all, only a name.\n"), "is not a MIDI"},
        {"empty.wav", QByteArray(), "is not a MIDI"},
        {"damaged.mid", damaged, "damaged"},
        {"gone.mid", std::nullopt, "does not exist"},
        // Each of these crashed the audio library's reader.
        {"nochannels.wav", WavFormat().channels(0).align(2).byterate(44100).file(pcm), "damaged"},
        {"nochannels.aiff", aifffile(0, 100, 16, 22050, pcm), "damaged"},
        {"loops.wav", WavFormat().file(pcm, {}, loops), "damaged"},
        {"ninechannels.wav", WavFormat().channels(9).file(pcm), "damaged"},
        {"ratezero.aiff", aifffile(1, 100, 16, 0, pcm), "damaged"},
        {"truncated.wav", WavFormat().file(pcm).left(200), "damaged"},
        {"theora.ogg", QByteArray("OggS\0\x02", 6) + QByteArray(20, '\0') + "\x01\x08\x80theora",
         "damaged"},
    };
    // The same player goes through the failing rows, the directory and then the good files, so a
    // failed Open must leave nothing behind that spoils the next one.
    TMediaPlayer player;
    for (const auto& c : failing) {
        // An empty array still makes a file; only nullopt leaves the path without one. The two
        // cases expect different messages.
        const QString path = c.bytes ? write(c.name, *c.bytes) : dir.path(c.name);
        player.SetFileName(path);
        const QString message = errorof([&] { player.Open(); });
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.says))) << message.toStdString();
        EXPECT_FALSE(player.isopen()) << c.name;
    }
    // A directory in the file's place cannot be read.
    dir.mkdir("folder.mid");
    player.SetFileName(dir.path("folder.mid"));
    EXPECT_TRUE(errorof([&] { player.Open(); }).contains(QLatin1String("Cannot read")));
    // Names do not count either way.
    const struct {
        const char* name;
        QByteArray bytes;
        qint64 length;
    } playing[] = {{"tune.wav", midinote(400), 400}, {"tone.mid", sinewav(250), 250}};
    // Each name claims the other kind of content; the exact lengths show that the bytes chose the
    // reader.
    for (const auto& c : playing) {
        player.SetFileName(write(c.name, c.bytes));
        EXPECT_TRUE(errorof([&] { player.Open(); }).isEmpty()) << c.name;
        EXPECT_EQ(player.Length(), c.length) << c.name;
    }
}

// What the header check lets through, the decoder takes: 100 ms of each kind.
TEST_F(MediaPlayer, EveryKindOfSampleThatPassesOpens) {
    // At 22,050 samples a second, 100 ms are 2205 samples, or 4410 bytes of 16-bit mono. The rows
    // cut or join these buffers to fit: 8-bit mono takes 2205 bytes, 24-bit stereo 2205 × 6 =
    // 13,230 (stereo + mono), 64-bit mono 2205 × 8 = 17,640 (stereo twice).
    const QByteArray mono(4410, '\0'), stereo(8820, '\0');
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"u8.wav", WavFormat().bits(8).file(mono.left(2205))},
        {"s24.wav", WavFormat().channels(2).bits(24).file(stereo + mono)},
        {"s32.wav", WavFormat().bits(32).file(stereo)},
        {"f32.wav", WavFormat().tag(3).bits(32).file(stereo)},
        {"f64.wav", WavFormat().tag(3).bits(64).file(stereo + stereo)},
        {"alaw.wav", WavFormat().tag(6).bits(8).file(mono.left(2205))},
        {"mulaw.wav", WavFormat().tag(7).bits(8).file(mono.left(2205))},
        {"ext.wav", WavFormat().tag(0xFFFE).extension(wavextension(1, 16)).file(mono)},
        {"s16.aiff", aifffile(1, 2205, 16, 22050, mono)},
        {"sowt.aifc", aifffile(1, 2205, 16, 22050, mono, "sowt")},
        {"fl32.aifc", aifffile(1, 2205, 32, 22050, stereo, "fl32")},
        {"alaw.aifc", aifffile(1, 2205, 16, 22050, mono.left(2205), "ALAW")},
    };
    TMediaPlayer player;
    for (const auto& c : cases) {
        // The header check must pass by itself first; a failing Open after that means that the
        // decoder disagrees with it.
        ASSERT_EQ(platform::musicheaderfault(platform::musicformat(c.bytes), c.bytes), QString())
            << c.name;
        player.SetFileName(write(c.name, c.bytes));
        EXPECT_EQ(errorof([&] { player.Open(); }), QString()) << c.name;
        EXPECT_EQ(player.Length(), 100) << c.name;
    }
}

TEST_F(MediaPlayer, NoSoundFontFailsPlayWithAClearMessage) {
    TMediaPlayer player;
    const QString path = write("note.mid", midinote(500));
    platform::setsoundfonts({dir.path("missing.sf2")});
    player.SetFileName(path);
    // Open stands outside errorof: it has to succeed without a font, and the error belongs to Play
    // alone.
    player.Open();
    const QString message = errorof([&] { player.Play(); });
    // The fonts are set for all players, so the default list goes back before anything is checked.
    // errorof has caught what Play threw, so this line is reached.
    platform::setsoundfonts(platform::defaultsoundfonts());
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("sound font"))) << message.toStdString();
    EXPECT_EQ(player.Position(), 0);
    expectsilence();
}

TEST_F(MediaPlayer, NoDeviceFallsBackToTheDummyDriver) {
    ScopedEnv env;
    // Set before the player exists, as SDL reads this variable when its audio starts. "dummy"
    // below can then only come from the fallback.
    env.set("SDL_AUDIODRIVER", QStringLiteral("no-such-driver"));
    TMediaPlayer player;
    playandhear(player, write("tone.wav", sinewav(1000)));
    EXPECT_EQ(platform::audiodriver(), QStringLiteral("dummy"));
}

TEST_F(MediaPlayer, TheAudioEndsWithThePlayerAndTakesNoSignals) {
    // std::signal tells the current handler only by replacing it, so the default goes in for a
    // moment and the old one straight back.
    auto handler = [](int signal) {
        auto old = std::signal(signal, SIG_DFL);
        std::signal(signal, old);
        return old;
    };
    const auto sigint = handler(SIGINT), sigterm = handler(SIGTERM);
    {
        // The inner scope destroys the player in mid-piece, without Close; its destructor has to
        // stop the sound and release the device.
        TMediaPlayer player;
        playandhear(player, write("note.mid", midinote(5000)));
        EXPECT_EQ(handler(SIGINT), sigint);
        EXPECT_EQ(handler(SIGTERM), sigterm);
        EXPECT_FALSE(platform::audiodriver().isEmpty());
    }
    EXPECT_TRUE(platform::audiodriver().isEmpty()); // device closed, audio thread gone
    EXPECT_EQ(handler(SIGINT), sigint);
    EXPECT_EQ(handler(SIGTERM), sigterm);
}

} // namespace
