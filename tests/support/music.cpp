#include "support/music.h"

#include <QElapsedTimer>
#include <QTest>
#include <QtEndian>
#include <cmath>

namespace testing_support {

QByteArray vlq(quint32 value) {
    QByteArray out(1, char(value & 0x7F));
    while (value >>= 7)
        out.prepend(char(0x80 | (value & 0x7F)));
    return out;
}

Track& Track::tempo(quint32 delta, quint32 us) {
    return raw(delta, QByteArray("\xFF\x51\x03", 3) + char(us >> 16) + char(us >> 8) + char(us));
}

Track& Track::noteon(quint32 delta, int key, int velocity, int channel) {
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
    return "RIFF" + le(quint32(36 + data.size()), 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) +
           le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" +
           le(quint32(data.size()), 4) + data;
}

bool waitfor(const std::function<bool()>& done, int timeoutms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutms) return done();
        QTest::qWait(10);
    }
    return true;
}

} // namespace testing_support
