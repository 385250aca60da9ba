// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Music files made by the tests themselves: standard MIDI files event by
// event, and WAV files of a sine tone.
#include <QByteArray>
#include <QList>
#include <functional>

namespace testing_support {

// A MIDI variable-length quantity.
QByteArray vlq(quint32 value);

// One track's events, each after its delta time in ticks.
class Track {
  public:
    Track& tempo(quint32 delta, quint32 usperquarter);
    Track& noteon(quint32 delta, int key, int velocity = 100, int channel = 0);
    Track& noteoff(quint32 delta, int key, int channel = 0);
    // Bytes after the delta as they stand (running status, sysex, meta).
    Track& raw(quint32 delta, const QByteArray& bytes);
    Track& end(quint32 delta = 0); // end of track
    // The MTrk chunk.
    QByteArray chunk() const;
    const QByteArray& events() const { return m_events; }

  private:
    QByteArray m_events;
};

// A standard MIDI file: the header chunk, then the tracks.
QByteArray smf(int format, quint16 division, const QList<Track>& tracks);
// A SMPTE division word: frames a second (24, 25, 29, 30) and ticks a frame.
quint16 smptedivision(int fps, int perframe);
// One loud note of about `ms` milliseconds (division 480, 500,000 µs a quarter).
QByteArray midinote(int ms);

// A mono 16-bit WAV of a 440 Hz sine tone, `ms` long, at 22,050 Hz.
QByteArray sinewav(int ms);

// A RIFF-style chunk (little-endian size, padded to even); `claimed` >= 0
// writes that size instead of the real one.
QByteArray riffchunk(const char* id, const QByteArray& body, qint64 claimed = -1);
// The extensible form's 24 bytes after the format: valid bits, channel mask
// and the subformat's GUID for `tag`.
QByteArray wavextension(quint16 tag, quint16 validbits);

// A WAV's format chunk as written, field by field; the block alignment and
// byte rate are the ones the other fields give unless set.
class WavFormat {
  public:
    WavFormat& tag(quint16 v) { return m_tag = v, *this; } // 1 PCM, 3 float, 6 A-law, 7 µ-law
    WavFormat& channels(quint16 v) { return m_channels = v, *this; }
    WavFormat& rate(quint32 v) { return m_rate = v, *this; }
    WavFormat& bits(quint16 v) { return m_bits = v, *this; }
    WavFormat& align(quint16 v) { return m_align = v, *this; }
    WavFormat& byterate(quint32 v) { return m_byterate = v, *this; }
    WavFormat& extension(const QByteArray& v) { return m_extension = v, *this; }
    // The file: this format chunk, `before` (whole chunks), the data chunk,
    // then `after`.
    QByteArray file(const QByteArray& data, const QByteArray& before = {},
                    const QByteArray& after = {}) const;

  private:
    quint16 m_tag = 1, m_channels = 1, m_bits = 16;
    quint32 m_rate = 22050;
    qint64 m_align = -1, m_byterate = -1;
    QByteArray m_extension;
};
// A big-endian AIFF (or AIFF-C with `compression`) with COMM and SSND chunks.
QByteArray aifffile(quint16 channels, quint32 frames, quint16 bits, double rate,
                    const QByteArray& sound, const char* compression = nullptr);

// Polls `done` while letting events run, up to `timeoutms`; its last answer.
bool waitfor(const std::function<bool()>& done, int timeoutms);

} // namespace testing_support
