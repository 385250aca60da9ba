// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playing time of a standard MIDI file, from its header and tempo map.
//
// Every track is walked (formats 0, 1 and 2 alike: all tracks start together,
// and a tempo change in any track applies to all of them, as the synthesizer
// plays them). Metrical division uses the tempo map (500,000 µs per quarter
// note until the first change); SMPTE division (24, 25, 29.97 or 30 frames a
// second) ignores tempo events. The length is the time of the latest event of
// any track, end-of-track included, rounded to the nearest millisecond.
#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace platform {

// Nothing for bytes that are not a complete standard MIDI file: no "MThd"
// header, a chunk longer than the file, no track, an event cut short, a data
// byte with no running status, a zero division. -1, an unknown length, when
// the piece lasts longer than a qint64 of milliseconds can say.
std::optional<qint64> midilengthms(const QByteArray& bytes);

// The same piece with metrical division, for synthesizers that play no SMPTE
// division: the division becomes frames × ticks a frame per quarter note at
// one second a quarter note (1.001 s for 29.97 fps), every tempo event keeps
// that tempo, and the first track starts with it. Other bytes come back as
// they are.
QByteArray midimetrical(const QByteArray& bytes);

} // namespace platform
