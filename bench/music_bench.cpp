// SPDX-License-Identifier: GPL-3.0-or-later
// The music's costs on the user interface thread: loading the General MIDI
// sound font (once a run), and opening and starting a piece once it is loaded
// (each time the watch moves on). Sound goes to SDL's dummy driver.
#include "sound/mediaplayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QByteArray be(quint32 v, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char(v >> (8 * i));
    return out;
}

// A four-bar tune of quarter notes, format 1 with a conductor track.
QByteArray tune() {
    QByteArray notes("\x00\xC0\x49", 3);
    for (int i = 0; i < 16; ++i) {
        const char key = char(60 + (i * 5) % 12);
        notes += QByteArray("\x00\x90", 2) + key + char(100);
        notes += QByteArray("\x83\x60\x80", 3) + key + char(0);
    }
    notes += QByteArray("\x00\xFF\x2F\x00", 4);
    const QByteArray conductor("\x00\xFF\x51\x03\x07\xA1\x20\x00\xFF\x2F\x00", 11);
    return "MThd" + be(6, 4) + be(1, 2) + be(2, 2) + be(480, 2) + "MTrk" +
           be(quint32(conductor.size()), 4) + conductor + "MTrk" + be(quint32(notes.size()), 4) +
           notes;
}

QByteArray wave(int ms) {
    const int rate = 22050, frames = rate * ms / 1000;
    auto le = [](quint32 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char(v >> (8 * i));
        return out;
    };
    const QByteArray data(frames * 2, '\x10');
    return "RIFF" + le(quint32(36 + data.size()), 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) +
           le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" +
           le(quint32(data.size()), 4) + data;
}

struct Files {
    QTemporaryDir dir;
    QString midi, wav;
    Files() {
        qputenv("SDL_AUDIODRIVER", "dummy");
        midi = dir.filePath(QStringLiteral("tune.mid"));
        wav = dir.filePath(QStringLiteral("tone.wav"));
        for (const auto& [path, bytes] : {std::pair{midi, tune()}, std::pair{wav, wave(3000)}}) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(path));
        }
    }
};

Files& files() {
    static Files f;
    return f;
}

void BM_SoundFontLoad(benchmark::State& state) {
    files();
    for (auto _ : state) {
        platform::setsoundfonts(platform::defaultsoundfonts()); // drops the loaded one
        platform::preparesynthesizer();
    }
}
BENCHMARK(BM_SoundFontLoad)->Unit(benchmark::kMillisecond);

void openandplay(benchmark::State& state, const QString& path) {
    platform::TMediaPlayer player;
    platform::preparesynthesizer();
    player.SetFileName(path);
    player.Open(); // the audio device is opened here, once
    for (auto _ : state) {
        player.SetFileName(path);
        player.Open(); // closes the piece before
        player.Play();
    }
}

void BM_OpenPlayMidi(benchmark::State& state) {
    openandplay(state, files().midi);
}
BENCHMARK(BM_OpenPlayMidi)->Unit(benchmark::kMicrosecond);

void BM_OpenPlayWave(benchmark::State& state) {
    openandplay(state, files().wav);
}
BENCHMARK(BM_OpenPlayWave)->Unit(benchmark::kMicrosecond);

} // namespace
