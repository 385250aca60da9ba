// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The media player: one music file at a time, played on its own while the
// program goes on. Sampled formats play through SDL2_mixer; MIDI through one
// FluidSynth synthesizer with a General MIDI sound font, made and loaded once
// for the whole run and mixed into SDL2_mixer's output.
//
// Times are in milliseconds. After a piece has ended its position equals its
// length: the player does not rewind. The end of a MIDI piece is its musical
// length (from the tempo map), not the synthesizer's silence, which comes
// seconds later.
//
// The audio device is opened at the first Open() and kept until the player is
// destroyed; when no device can be opened, SDL's dummy driver stands in, so
// everything but the sound works. One piece sounds at a time in the process.
#include "sound/musicheader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace platform {

class TMediaPlayer {
  public:
    TMediaPlayer();
    ~TMediaPlayer(); // closes the file, and the audio device if no other player has it
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    void SetFileName(const QString& path) { m_filename = path; }
    const QString& FileName() const { return m_filename; }

    // Closes the open file, then opens FileName: reads it whole (no file stays
    // open), checks its content and prepares it at position 0. Throws Error,
    // naming the file, when it cannot be read, is no music this player plays
    // or has a header that musicheaderfault() finds wrong (before any decoder
    // sees it), or when no audio device opens at all; nothing is open then.
    void Open();
    // Starts playing from the current position and returns at once; nothing
    // when it is playing or has ended. Throws Error when nothing is open or the
    // piece cannot start (for MIDI: no sound font loads); the piece stays open,
    // silent, at its position.
    void Play();
    // Stops the sound at once and closes the file; nothing when none is open.
    void Close();

    bool isopen() const { return m_piece != nullptr; }
    // Throws Error when no file is open. A sampled file whose decoder tells no
    // duration has length -1 until it ends.
    qint64 Length() const;
    // Time played since Play(), at most the length, and the length once ended;
    // frozen by Close().
    qint64 Position() const;

  private:
    struct Piece;
    void closepiece();
    QString m_filename;
    std::unique_ptr<Piece> m_piece;
    bool m_hasdevice = false;
    qint64 m_closedposition = 0;
};

// The General MIDI sound fonts tried in order; the first that loads is used.
QStringList defaultsoundfonts();
// Another list (tests); drops the loaded synthesizer, so the next MIDI piece
// played loads it again. Pieces already open keep the one they have.
void setsoundfonts(const QStringList& paths);
// Makes the synthesizer and loads its sound font now, if not done yet; throws
// Error when no sound font loads. Opening audio needs no call to this.
void preparesynthesizer();

// Whether the sound libraries are loaded: the program starts without them,
// and the first piece opened loads them.
bool soundloaded();

// Tests: called just before the audio device closes (a slow device).
void setaudioclosehook(std::function<void()> hook);

// Which SDL audio driver the open device uses ("dummy" when none opened);
// empty when no player holds the device.
QString audiodriver();

// What the mixer has sent to the audio device since the last reset: sample
// frames, and the largest absolute sample value (0: digital silence).
struct MixLevels {
    qint64 frames = 0;
    int peak = 0;
};
MixLevels mixlevels();
void resetmixlevels();

} // namespace platform
