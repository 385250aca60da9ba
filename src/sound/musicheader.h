// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a music file's first bytes say it is, and whether its header is one
// the player's decoders can be given safely. The decoders trust the numbers
// in a header (a WAV with no channels divides by zero in one of them), so
// nothing reaches a decoder that this check has not passed.
//
// Pure functions of the bytes: no file, no audio device.
#include <QByteArray>
#include <QString>

namespace platform {

// What a file's first bytes say it is; the name does not count.
enum class MusicFormat { None, Midi, Wave, Ogg, Flac, Mp3, Module };
MusicFormat musicformat(const QByteArray& bytes);

// The sane bounds of a sampled piece.
inline constexpr int maxmusicchannels = 8;
inline constexpr qint64 maxmusicrate = 384000; // samples a second

// Empty when the header of `bytes`, a file of `format`, is whole and within
// the bounds: for WAV the RIFF chunks (each inside the file), the "fmt "
// chunk (PCM of 8, 16, 24 or 32 bits, float of 32 or 64, A-law or µ-law, or
// their extensible form; 1 to 8 channels; 1 to 384,000 samples a second; the
// block alignment and byte rate those give), a "data" chunk inside the file
// and loop points inside the data; for AIFF and AIFF-C the COMM chunk
// (channels, rate, sample size, a compression of those the player knows) and
// sample frames that the SSND chunk holds; for Ogg a first page that starts a
// Vorbis or Opus stream; for FLAC its STREAMINFO; for MP3 the ID3 tag's
// header or the first frame's; for modules the song's counts and the tables
// they need. Otherwise a few words saying what is wrong. MIDI is not checked
// here (its own reader does that), nor is MusicFormat::None.
QString musicheaderfault(MusicFormat format, const QByteArray& bytes);

} // namespace platform
