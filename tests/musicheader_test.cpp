// SPDX-License-Identifier: GPL-3.0-or-later
// The music header check: every header a decoder plays passes, and nonsense
// that would crash or mislead a decoder is named before it gets there.
#include "sound/musicheader.h"
#include "support/music.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using platform::musicformat;
using platform::musicheaderfault;

// Builds small music files in memory and passes their bytes to musicformat and then, with the
// format found, to musicheaderfault, which returns an empty string for a header that passes and
// otherwise a text naming the fault. The builders here write the fields by hand, mostly through
// le, and a fault case usually spoils one value or cuts the bytes short. The first test wants the
// empty string for its whole table, the second wants the listed words inside a text. Nothing is
// played, so the sound data is mostly zeros.
QByteArray le(quint64 v, int bytes) {
    QByteArray out;
    // The lowest byte goes first, and the conversion to char drops the higher ones: le(0x1234, 4)
    // gives 34 12 00 00.
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
    return out;
}

QByteArray silence(int bytes) {
    return QByteArray(bytes, '\0');
}

// A sampler chunk with loops of (start, end) in frames; `claimed` loops
// written in its count when not negative.
QByteArray sampler(const QList<QPair<quint32, quint32>>& loops, qint64 claimed = -1) {
    // The fixed part is 28 + 4 + 4 = 36 bytes and a loop takes six fields of 4 bytes, its start
    // and end being the third and fourth. One loop thus makes 60 bytes, whatever count is claimed.
    QByteArray body(28, '\0');
    body += le(quint64(claimed >= 0 ? claimed : loops.size()), 4) + le(0, 4);
    for (const auto& [start, end] : loops)
        body += le(0, 4) + le(0, 4) + le(start, 4) + le(end, 4) + le(0, 4) + le(1, 4);
    return riffchunk("smpl", body);
}

// An Ogg first page holding one packet.
QByteArray oggpage(const QByteArray& packet, char type = 0x02) {
    // The explicit length 5 keeps the zero byte after OggS, where a plain string would end. The
    // page header is 5 + 1 + 20 + 1 + 1 = 28 bytes. Its single segment size is one byte, and 255
    // would mean that the packet goes on, so packets must stay shorter than that.
    return QByteArray("OggS\0", 5) + type + QByteArray(20, '\0') + char(1) + char(packet.size()) +
           packet;
}
// The low four bits of `blocks` are the exponent of the short block and the high four that of the
// long one: 0xB8 means 256 and 2048. 0x8B turns them round, which the format forbids. The whole
// packet is 30 bytes.
QByteArray vorbisid(int channels, quint32 rate, char blocks = char(0xB8), char framing = 1) {
    return QByteArray("\x01vorbis") + le(0, 4) + char(channels) + le(rate, 4) +
           QByteArray(12, '\0') + blocks + framing;
}

// fLaC and a STREAMINFO block: block sizes, rate, channels and bits.
QByteArray flac(quint16 minblock, quint32 rate, int channels = 2, int bits = 16, char type = 0) {
    // The rate stands above three bits of channels less one and five bits of sample size less one;
    // the lowest four bits belong to the sample count and stay 0. For 44100 Hz, 2 channels and 16
    // bits this gives 0x0AC442F0.
    const quint64 packed =
        quint64(rate) << 12 | quint64(channels - 1) << 9 | quint64(bits - 1) << 4;
    // The smallest block size, the largest (0x1000, that is 4096) and six zero bytes for the frame
    // sizes: 10 bytes before the packed fields.
    QByteArray info = QByteArray(1, char(minblock >> 8)) + char(minblock) + char(0x10) + char(0) +
                      QByteArray(6, '\0');
    // FLAC stores its numbers with the highest byte first, so le cannot be used here.
    for (int i = 3; i >= 0; --i)
        info += char(packed >> (8 * i));
    // Pads the 14 bytes written so far to the block's fixed 34, the 0x22 in the block header
    // below.
    info += QByteArray(34 - info.size(), '\0');
    // The bit 0x80 marks the last metadata block. Another `type` leaves the contents as they are
    // but makes the block something other than STREAMINFO.
    return "fLaC" + QByteArray(1, char(0x80 | type)) + QByteArray("\0\0\x22", 3) + info;
}

QByteArray id3(quint8 major, const QByteArray& size, int tagbytes) {
    // The size is passed as raw bytes because ID3 uses seven bits of each: 00 00 00 10 is 16, and
    // 00 00 7F 7F is 127 * 128 + 127 = 16383. An MP3 frame header follows the tag.
    return "ID3" + QByteArray(1, char(major)) + QByteArray(2, '\0') + size + silence(tagbytes) +
           QByteArray("\xFF\xFB\x90\x64", 4);
}

QByteArray xm(quint16 channels, quint32 header = 276) {
    // The text and padding make 60 bytes, where the header size stands; it counts from its own
    // offset. The default 276 thus ends at 336, inside the 474 bytes built here, while 100000 ends
    // far outside.
    QByteArray b = "Extended Module: tune" + QByteArray(39, '\0');
    b += le(header, 4) + le(1, 2) + le(0, 2) + le(channels, 2) + le(1, 2) + le(1, 2);
    return b + silence(400);
}

QByteArray it(quint16 orders, quint16 instruments, int size) {
    // The counts of orders, instruments, samples and patterns begin at offset 32. Behind the 0xC0
    // bytes of header come one byte for an order and four for each of the other entries, so it(2,
    // 1, ...) needs 0xC0 + 2 + 12 bytes, exactly what the passing case has.
    QByteArray b =
        "IMPM" + QByteArray(28, '\0') + le(orders, 2) + le(instruments, 2) + le(1, 2) + le(1, 2);
    return b + silence(size - int(b.size()));
}

QByteArray s3m(char type, quint16 orders) {
    QByteArray b(0x60, '\0');
    b[0x1D] = type;
    b.replace(0x20, 6, le(orders, 2) + le(1, 2) + le(1, 2));
    b.replace(44, 4, "SCRM");
    // Room for the orders and two pointers of two bytes, for one instrument and one pattern, with
    // 64 bytes to spare. Cut to 0x62 bytes, the file keeps its two orders and loses the pointers.
    return b + silence(orders + 4 + 64);
}

QByteArray mod(quint8 length, quint8 highestpattern, int patternsheld) {
    // The song length is at 950, the order table at 952 and the mark at 1080. Patterns count from
    // 0, so a highest pattern of 1 needs two of them, and 64 needs 65. A pattern is 64 rows of 4
    // channels at 4 bytes, 1024 in all.
    QByteArray b(1084, '\0');
    b[950] = char(length);
    b[952] = char(highestpattern);
    b.replace(1080, 4, "M.K.");
    return b + silence(patternsheld * 1024);
}

struct Case {
    const char* what;
    QByteArray bytes;
    const char* fault; // empty: the header passes
};

TEST(MusicHeader, WhatTheDecodersPlayPasses) {
    // As 16-bit mono this is 2205 frames, numbered 0 to 2204.
    const QByteArray pcm = silence(4410);
    // Some rows stand at the edge of what passes: 8 channels, 384 kHz and a loop that ends on
    // frame 2204. The next test has 9 channels, 400 kHz and frame 2205 on the other side.
    const Case cases[] = {
        {"PCM 16-bit mono", sinewav(100), ""},
        {"PCM 8-bit", WavFormat().bits(8).file(pcm), ""},
        {"PCM 24-bit stereo", WavFormat().channels(2).bits(24).file(silence(600)), ""},
        {"PCM 32-bit, 8 channels", WavFormat().channels(8).bits(32).file(silence(640)), ""},
        {"float 32", WavFormat().tag(3).channels(2).bits(32).file(silence(800)), ""},
        {"float 64", WavFormat().tag(3).bits(64).file(silence(800)), ""},
        {"A-law", WavFormat().tag(6).rate(8000).bits(8).file(pcm), ""},
        {"µ-law", WavFormat().tag(7).rate(8000).bits(8).file(pcm), ""},
        {"extensible PCM",
         WavFormat().tag(0xFFFE).channels(2).bits(16).extension(wavextension(1, 16)).file(pcm), ""},
        {"extensible float",
         WavFormat().tag(0xFFFE).bits(32).extension(wavextension(3, 32)).file(pcm), ""},
        {"384 kHz", WavFormat().rate(384000).file(pcm), ""},
        {"no samples", WavFormat().file({}), ""},
        {"loops inside the data", WavFormat().file(pcm, {}, sampler({{0, 100}, {200, 2204}})), ""},
        {"a list and an odd chunk",
         WavFormat().file(pcm, riffchunk("LIST", "INFO" + riffchunk("INAM", "Tune")) +
                                   riffchunk("odd ", "abc")),
         ""},
        {"AIFF 16-bit", aifffile(1, 100, 16, 22050, silence(200)), ""},
        {"AIFF 8-bit stereo at 44.1 kHz", aifffile(2, 100, 8, 44100, silence(200)), ""},
        {"AIFF-C little-endian", aifffile(1, 100, 16, 22050, silence(200), "sowt"), ""},
        {"AIFF-C float", aifffile(2, 100, 32, 48000, silence(800), "fl32"), ""},
        {"AIFF-C A-law", aifffile(1, 100, 16, 8000, silence(100), "ALAW"), ""},
        {"Ogg Vorbis", oggpage(vorbisid(2, 44100)), ""},
        {"Ogg Opus", oggpage("OpusHead" + QByteArray(1, 1) + char(2) + silence(9)), ""},
        {"FLAC", flac(4096, 44100), ""},
        {"MP3 with a tag", id3(3, QByteArray("\0\0\0\x10", 4), 16), ""},
        {"MP3 frame", QByteArray("\xFF\xFB\x90\x64", 4) + silence(400), ""},
        {"XM", xm(8), ""},
        {"IT", it(2, 1, 0xC0 + 2 + 12), ""},
        {"S3M", s3m(16, 2), ""},
        {"MOD", mod(1, 1, 2), ""},
    };
    // The format is found from the bytes alone, as no file name is given.
    for (const Case& c : cases)
        EXPECT_EQ(musicheaderfault(musicformat(c.bytes), c.bytes), QString()) << c.what;
}

TEST(MusicHeader, NonsenseIsNamedBeforeADecoderSeesIt) {
    const QByteArray pcm = silence(4410);
    // Exactly 100 frames of 16-bit mono, the count that most of the AIFF rows claim.
    const QByteArray sound = silence(200);
    QByteArray longdata = WavFormat().file(pcm);
    // Offset 40 is 12 bytes of RIFF header, 8 + 16 of format chunk and 4 for the name of the data
    // chunk.
    longdata.replace(40, 4, le(0xFFFFFF00, 4));              // the data chunk's size
    const QByteArray fmt = WavFormat().file({}).mid(20, 16); // the format chunk's contents
    // The 14 bytes lack the last field of the format chunk, the bits per sample.
    const QByteArray shortfmt =
        "RIFFxxxxWAVE" + riffchunk("fmt ", fmt.left(14)) + riffchunk("data", pcm);
    // Sizes are chosen to catch careless arithmetic: 0xFFFFFFFF added to an offset in 32 bits
    // would wrap to one byte before it and seem to lie inside the file. In the MP3 rows a single
    // field is spoiled: 0xF0 holds bitrate index 15, 0x9C holds rate index 3 and 0xEB holds the
    // reserved version bits.
    const Case cases[] = {
        // The one that crashed the audio library: it divides by the channels.
        {"WAV with no channels", WavFormat().channels(0).align(2).byterate(44100).file(pcm),
         "0 channels"},
        {"WAV with no channels, consistent", WavFormat().channels(0).file(pcm), "0 channels"},
        {"WAV with 9 channels", WavFormat().channels(9).file(silence(180)), "9 channels"},
        {"WAV with 65535 channels", WavFormat().channels(65535).bits(8).file(pcm),
         "65535 channels"},
        {"WAV at rate 0", WavFormat().rate(0).file(pcm), "rate is 0"},
        {"WAV at 400 kHz", WavFormat().rate(400000).file(pcm), "rate is 400000"},
        {"WAV of 0 bits", WavFormat().bits(0).align(2).file(pcm), "0 bits"},
        {"WAV of 12 bits", WavFormat().bits(12).align(2).file(pcm), "12 bits"},
        {"float of 16 bits", WavFormat().tag(3).bits(16).file(pcm), "16 bits"},
        {"A-law of 16 bits", WavFormat().tag(6).bits(16).file(pcm), "16 bits"},
        {"MS ADPCM", WavFormat().tag(2).bits(4).align(256).file(pcm), "encoding 2"},
        {"block alignment 0", WavFormat().align(0).file(pcm), "alignment"},
        {"block alignment 3", WavFormat().align(3).file(pcm), "alignment"},
        {"byte rate 1", WavFormat().byterate(1).file(pcm), "byte rate"},
        {"format chunk of 14 bytes", shortfmt, "too short"},
        {"extensible, too short", WavFormat().tag(0xFFFE).extension(le(0, 2)).file(pcm),
         "extensible"},
        {"extensible, unknown subformat",
         WavFormat().tag(0xFFFE).extension(wavextension(1, 16).replace(10, 1, "\x55")).file(pcm),
         "unknown kind"},
        {"extensible, more valid bits than bits",
         WavFormat().tag(0xFFFE).extension(wavextension(1, 24)).file(pcm), "extensible"},
        {"no format chunk", "RIFFxxxxWAVE" + riffchunk("data", pcm), "no format"},
        {"no data chunk", "RIFFxxxxWAVE" + riffchunk("fmt ", fmt), "no data"},
        {"data beyond the file", longdata, "past the end"},
        {"a chunk beyond the file", WavFormat().file(pcm, riffchunk("JUNK", "ab", 0x7FFFFFF0)),
         "past the end"},
        {"a chunk's size past 4 GiB of offsets",
         WavFormat().file(pcm, {}, riffchunk("JUNK", "ab", 0xFFFFFFFF)), "past the end"},
        // Another crash: the sampler chunk's count read past its end.
        {"sampler claims 100,000 loops", WavFormat().file(pcm, {}, sampler({{0, 100}}, 100000)),
         "more loops"},
        {"loop beyond the data", WavFormat().file(pcm, {}, sampler({{0, 2205}})), "outside"},
        {"loop backwards", WavFormat().file(pcm, {}, sampler({{300, 100}})), "outside"},
        {"sampler cut short", WavFormat().file(pcm, {}, riffchunk("smpl", silence(10))),
         "too short"},
        {"list with a subchunk past its end",
         WavFormat().file(pcm, {}, riffchunk("LIST", "INFOINAM" + le(1000000, 4) + "ab")), "list"},
        {"AIFF with no channels", aifffile(0, 100, 16, 22050, sound), "0 channels"},
        {"AIFF at rate 0", aifffile(1, 100, 16, 0, sound), "rate"},
        {"AIFF at 0.5 Hz", aifffile(1, 100, 16, 0.5, sound), "rate"},
        {"AIFF at 10^30 Hz", aifffile(1, 100, 16, 1e30, sound), "rate"},
        {"AIFF of 0 bits", aifffile(1, 100, 0, 22050, sound), "no kind"},
        {"AIFF claims more frames", aifffile(1, 0xFFFFFFFF, 16, 22050, sound), "fewer samples"},
        {"AIFF-C IMA ADPCM", aifffile(1, 100, 16, 22050, sound, "ima4"), "no kind"},
        {"AIFF-C A-law of 8 bits", aifffile(1, 100, 8, 22050, sound, "ALAW"), "no kind"},
        {"AIFF without its common chunk",
         QByteArray("FORM\0\0\0\x04"
                    "AIFF",
                    12),
         "common"},
        {"Ogg page in mid-stream", oggpage(vorbisid(2, 44100), 0), "does not begin"},
        {"Ogg page without segments", QByteArray("OggS\0\x02", 6) + silence(21), "cut short"},
        {"Ogg page cut short", QByteArray("OggS\0\x02", 6) + silence(20) + char(8), "cut short"},
        {"Vorbis with no channels", oggpage(vorbisid(0, 44100)), "Vorbis"},
        {"Vorbis at rate 0", oggpage(vorbisid(2, 0)), "Vorbis"},
        {"Vorbis blocks out of order", oggpage(vorbisid(2, 44100, char(0x8B))), "Vorbis"},
        {"Vorbis header cut short", oggpage(vorbisid(2, 44100).left(20)), "Vorbis"},
        {"Opus with no channels", oggpage("OpusHead" + QByteArray(1, 1) + char(0) + silence(9)),
         "Opus"},
        {"Ogg of another codec", oggpage("\x80theora" + silence(30)), "neither"},
        {"FLAC without stream information", flac(4096, 44100, 2, 16, 4), "no stream"},
        {"FLAC at rate 0", flac(4096, 0), "out of bounds"},
        {"FLAC blocks of 1", flac(1, 44100), "out of bounds"},
        {"FLAC cut short", flac(4096, 44100).left(20), "no stream"},
        {"ID3 size with its top bits", id3(3, QByteArray("\x80\0\0\0", 4), 0), "tag header"},
        {"ID3 version 9", id3(9, QByteArray("\0\0\0\0", 4), 0), "tag header"},
        {"ID3 longer than the file", id3(3, QByteArray("\0\0\x7F\x7F", 4), 16), "past the end"},
        {"MP3 bitrate 15", QByteArray("\xFF\xFB\xF0\x64", 4), "frame header"},
        {"MP3 rate 3", QByteArray("\xFF\xFB\x9C\x64", 4), "frame header"},
        {"MP3 of a reserved version", QByteArray("\xFF\xEB\x90\x64", 4), "frame header"},
        {"XM with no channels", xm(0), "tables"},
        {"XM header past the end", xm(8, 100000), "tables"},
        {"IT tables past the end", it(200, 200, 0xC0), "tables"},
        {"S3M of another type", s3m(17, 2), "tables"},
        {"S3M tables past the end", s3m(16, 2).left(0x62), "tables"},
        {"MOD of no orders", mod(0, 0, 1), "tables"},
        {"MOD patterns past the end", mod(1, 64, 2), "tables"},
    };
    for (const Case& c : cases) {
        const QString fault = musicheaderfault(musicformat(c.bytes), c.bytes);
        EXPECT_TRUE(fault.contains(QLatin1String(c.fault)))
            << c.what << ": " << fault.toStdString();
        // An empty fragment is contained in any text, so without this line a row with blank
        // expected words would succeed even when the header passes.
        EXPECT_FALSE(fault.isEmpty()) << c.what;
    }
}

} // namespace
