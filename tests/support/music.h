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

// Polls `done` while letting events run, up to `timeoutms`; its last answer.
bool waitfor(const std::function<bool()>& done, int timeoutms);

} // namespace testing_support
