// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/music.h"

#include <QElapsedTimer>
#include <QTest>
#include <QtEndian>
#include <cmath>

namespace testing_support {

// Builds MIDI, WAV and AIFF files as byte arrays in memory, with no file on disk. A Track gathers
// its events through raw, which puts the delta time in front of the bytes, and smf wraps the
// finished tracks behind a header. Chunks are built from the inside out, since a size field can be
// written only when the body's length is known. MIDI and AIFF numbers go out big-endian, RIFF ones
// little-endian.
QByteArray vlq(quint32 value) {
    QByteArray out(1, char(value & 0x7F));
    // Each round puts the next higher seven bits in front, with the top bit set to say that more
    // bytes follow. 200 leaves 0x48, then 1 gives 0x81, so the result is 81 48; zero still gives
    // one byte.
    while (value >>= 7)
        out.prepend(char(0x80 | (value & 0x7F)));
    return out;
}

Track& Track::tempo(quint32 delta, quint32 us) {
    // The tempo field has three bytes, so bits of us above 0xFFFFFF are dropped. 500000 is written
    // as 07 A1 20.
    return raw(delta, QByteArray("\xFF\x51\x03", 3) + char(us >> 16) + char(us >> 8) + char(us));
}

Track& Track::noteon(quint32 delta, int key, int velocity, int channel) {
    // Nothing is masked here: channel must be 0 to 15, or it would change the event type in the
    // upper four bits, and key and velocity must stay below 128.
    return raw(delta, QByteArray() + char(0x90 | channel) + char(key) + char(velocity));
}

Track& Track::noteoff(quint32 delta, int key, int channel) {
    return raw(delta, QByteArray() + char(0x80 | channel) + char(key) + char(0));
}

Track& Track::raw(quint32 delta, const QByteArray& bytes) {
    m_events += vlq(delta) + bytes;
    return *this;
}

Track& Track::end(quint32 delta) {
    // The length is given because the last byte is zero, which a plain C string would lose.
    return raw(delta, QByteArray("\xFF\x2F\x00", 3));
}

namespace {
QByteArray be(quint32 v, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char(v >> (8 * i));
    return out;
}
} // namespace

QByteArray Track::chunk() const {
    return "MTrk" + be(quint32(m_events.size()), 4) + m_events;
}

QByteArray smf(int format, quint16 division, const QList<Track>& tracks) {
    QByteArray out = "MThd" + be(6, 4) + be(quint32(format), 2) + be(quint32(tracks.size()), 2) +
                     be(division, 2);
    for (const Track& t : tracks)
        out += t.chunk();
    return out;
}

quint16 smptedivision(int fps, int perframe) {
    // The high byte is the negated frame rate in two's complement, which sets the top bit that
    // marks SMPTE time: 25 and 40 give 0xE728. A perframe above 255 would spill into that byte.
    return quint16((quint8(qint8(-fps)) << 8) | perframe);
}

QByteArray midinote(int ms) {
    // 480 ticks a quarter note at 500 ms: 0.96 ticks a millisecond.
    const quint32 ticks = quint32(ms * 480 / 500);
    Track t;
    t.raw(0, QByteArray("\xC0\x00", 2)); // piano
    t.noteon(0, 69, 127).noteoff(ticks, 69).end();
    return smf(0, 480, {t});
}

QByteArray sinewav(int ms) {
    const int rate = 22050;
    const int frames = rate * ms / 1000;
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const qint16 v = qint16(12000 * std::sin(2 * M_PI * 440 * i / rate));
        data += char(v & 0xFF);
        data += char((v >> 8) & 0xFF);
    }
    auto le = [](quint32 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char(v >> (8 * i));
        return out;
    };
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. 100 ms is 2205 frames or 4410 data bytes, so the size is 4446.
    return "RIFF" + le(quint32(36 + data.size()), 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) +
           le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" +
           le(quint32(data.size()), 4) + data;
}

namespace {

QByteArray little(quint64 v, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
    return out;
}

QByteArray big(quint64 v, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char(v >> (8 * i));
    return out;
}

// An 80-bit IEEE extended number, big-endian, as AIFF writes its rate.
QByteArray extended(double value) {
    if (value <= 0) return QByteArray(10, '\0');
    int exponent = 0;
    const double mantissa = std::frexp(value, &exponent); // value = mantissa × 2^exponent
    // frexp gives a mantissa from 0.5 up to 1, so scaling by 2^64 sets the top bit, which this
    // format stores explicitly, and the exponent drops by one to match. 22050 is about 0.673 ×
    // 2^15, so the first field is 16383 + 14 = 16397.
    return big(quint64(16383 + exponent - 1), 2) + big(quint64(std::ldexp(mantissa, 64)), 8);
}

QByteArray bigchunk(const char* id, const QByteArray& body) {
    QByteArray out = QByteArray(id) + big(quint64(body.size()), 4) + body;
    // The pad byte is not counted in the chunk's size field.
    if (body.size() % 2) out += '\0';
    return out;
}

} // namespace

QByteArray riffchunk(const char* id, const QByteArray& body, qint64 claimed) {
    QByteArray out =
        QByteArray(id) + little(quint64(claimed >= 0 ? claimed : body.size()), 4) + body;
    // Padding follows the real length of the body, even when claimed puts another size in the
    // header.
    if (body.size() % 2) out += '\0';
    return out;
}

QByteArray wavextension(quint16 tag, quint16 validbits) {
    // 22 counts what follows it: 2 for the valid bits, 4 for the mask, 2 for the tag and 14 for
    // the rest of the GUID.
    return little(22, 2) + little(validbits, 2) + little(0, 4) + little(tag, 2) +
           QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

QByteArray WavFormat::file(const QByteArray& data, const QByteArray& before,
                           const QByteArray& after) const {
    // A negative field means unset, so an explicit 0 is written as 0. The defaults give 1 × 16 / 8
    // = 2 bytes a frame and 44100 bytes a second.
    const quint64 align = m_align >= 0 ? quint64(m_align) : quint64(m_channels) * m_bits / 8;
    const quint64 byterate = m_byterate >= 0 ? quint64(m_byterate) : m_rate * align;
    const QByteArray fmt = little(m_tag, 2) + little(m_channels, 2) + little(m_rate, 4) +
                           little(byterate, 4) + little(align, 2) + little(m_bits, 2) + m_extension;
    const QByteArray body =
        "WAVE" + riffchunk("fmt ", fmt) + before + riffchunk("data", data) + after;
    return "RIFF" + little(quint64(body.size()), 4) + body;
}

QByteArray aifffile(quint16 channels, quint32 frames, quint16 bits, double rate,
                    const QByteArray& sound, const char* compression) {
    QByteArray comm = big(channels, 2) + big(frames, 4) + big(bits, 2) + extended(rate);
    QByteArray body = compression ? "AIFC" + bigchunk("FVER", big(0xA2805140, 4)) : "AIFF";
    if (compression) comm += QByteArray(compression) + QByteArray(2, '\0'); // an empty name
    // The two zero words are the SSND offset and block size, so the sound starts right after them.
    body += bigchunk("COMM", comm) + bigchunk("SSND", big(0, 4) + big(0, 4) + sound);
    return "FORM" + big(quint64(body.size()), 4) + body;
}

bool waitfor(const std::function<bool()>& done, int timeoutms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Asks once more at the deadline, so a condition met since the last check still counts.
        if (clock.elapsed() > timeoutms) return done();
        QTest::qWait(10);
    }
    return true;
}

} // namespace testing_support
