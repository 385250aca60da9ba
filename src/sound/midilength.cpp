// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/midilength.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

namespace platform {

namespace {

struct Reader {
    const unsigned char* p;
    const unsigned char* end;

    bool has(qint64 n) const { return n >= 0 && end - p >= n; }
    bool byte(unsigned& out) {
        if (p == end) return false;
        out = *p++;
        return true;
    }
    // A variable-length quantity: at most four bytes, seven bits each.
    bool varlen(quint32& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            unsigned b;
            if (!byte(b)) return false;
            out = (out << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool skip(quint32 n) {
        if (!has(n)) return false;
        p += n;
        return true;
    }
};

quint32 be32(const unsigned char* p) {
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

struct TempoChange {
    quint64 tick;
    quint32 usperquarter;
    const unsigned char* data; // the event's three data bytes in the file
};

// Walks one track's events; gives its last tick and appends its tempo changes.
bool walktrack(Reader r, quint64& lasttick, std::vector<TempoChange>& tempos) {
    quint64 tick = 0;
    unsigned status = 0; // running status; 0 when none
    while (r.p != r.end) {
        quint32 delta;
        if (!r.varlen(delta)) return false;
        tick += delta;
        unsigned b;
        if (!r.byte(b)) return false;
        if (b == 0xFF) { // meta event: type, length, data
            unsigned type;
            quint32 len;
            if (!r.byte(type) || !r.varlen(len) || !r.has(len)) return false;
            if (type == 0x51 && len == 3)
                tempos.push_back(
                    {tick, quint32(r.p[0]) << 16 | quint32(r.p[1]) << 8 | r.p[2], r.p});
            r.p += len;
            status = 0;
            if (type == 0x2F) break; // end of track; what follows is not played
            continue;
        }
        if (b == 0xF0 || b == 0xF7) { // system exclusive: length, data
            quint32 len;
            if (!r.varlen(len) || !r.skip(len)) return false;
            status = 0;
            continue;
        }
        unsigned databytes;
        if (b & 0x80) {
            if (b >= 0xF0) { // system common and real-time messages
                databytes = (b == 0xF2) ? 2 : (b == 0xF1 || b == 0xF3) ? 1 : 0;
                status = 0;
                if (!r.skip(databytes)) return false;
                continue;
            }
            status = b;
        } else {
            if (!status) return false;
            --r.p; // the byte is the first data byte of a running-status message
        }
        const unsigned kind = status & 0xF0;
        databytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (!r.skip(databytes)) return false;
    }
    lasttick = tick;
    return true;
}

// Rounded to the nearest millisecond; -1 (unknown) when that does not fit.
qint64 roundeddiv(unsigned __int128 num, unsigned __int128 den) {
    const unsigned __int128 ms = (num + den / 2) / den;
    return ms > (unsigned __int128)std::numeric_limits<qint64>::max() ? -1 : qint64(ms);
}

struct Walk {
    unsigned division = 0;
    quint64 lasttick = 0;
    std::vector<TempoChange> tempos;
    qsizetype firsttrack = -1; // offset of the first MTrk chunk's header
};

std::optional<Walk> walkfile(const QByteArray& bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    Reader file{begin, begin + bytes.size()};
    if (!file.has(14) || std::string_view(reinterpret_cast<const char*>(file.p), 4) != "MThd")
        return std::nullopt;
    const quint32 headerlen = be32(file.p + 4);
    if (headerlen < 6 || !file.has(qint64(headerlen) + 8)) return std::nullopt;
    Walk walk;
    walk.division = unsigned(file.p[12]) << 8 | file.p[13];
    if (walk.division == 0) return std::nullopt;
    file.p += 8 + headerlen;

    while (file.has(8)) {
        const bool istrack = std::string_view(reinterpret_cast<const char*>(file.p), 4) == "MTrk";
        const quint32 len = be32(file.p + 4);
        if (istrack && walk.firsttrack < 0) walk.firsttrack = file.p - begin;
        file.p += 8;
        if (!file.has(len)) return std::nullopt;
        if (istrack) {
            quint64 end = 0;
            if (!walktrack(Reader{file.p, file.p + len}, end, walk.tempos)) return std::nullopt;
            walk.lasttick = std::max(walk.lasttick, end);
        }
        file.p += len; // chunks of other kinds are passed over
    }
    if (walk.firsttrack < 0) return std::nullopt;
    if (walk.division & 0x8000) {
        const int fps = -int(qint8(walk.division >> 8));
        if ((walk.division & 0xFF) == 0 || (fps != 24 && fps != 25 && fps != 29 && fps != 30))
            return std::nullopt;
    }
    return walk;
}

// SMPTE division: frames a second (29 is 29.97 drop-frame, 30000/1001) and ticks a frame.
struct Smpte {
    int fps;
    unsigned perframe;
};
Smpte smpte(unsigned division) {
    return {-int(qint8(division >> 8)), division & 0xFF};
}

} // namespace

std::optional<qint64> midilengthms(const QByteArray& bytes) {
    std::optional<Walk> walk = walkfile(bytes);
    if (!walk) return std::nullopt;
    const quint64 lasttick = walk->lasttick;
    if (walk->division & 0x8000) {
        const Smpte s = smpte(walk->division);
        if (s.fps == 29)
            return roundeddiv((unsigned __int128)lasttick * 1000 * 1001,
                              (unsigned __int128)30000 * s.perframe);
        return roundeddiv((unsigned __int128)lasttick * 1000,
                          (unsigned __int128)s.fps * s.perframe);
    }

    // Metrical: integrate µs per quarter note over the tempo map.
    std::vector<TempoChange>& tempos = walk->tempos;
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    unsigned __int128 quarterus = 0; // Σ ticks × µs per quarter note
    quint64 tick = 0;
    quint32 tempo = 500000;
    for (const TempoChange& t : tempos) {
        if (t.tick >= lasttick) break;
        quarterus += (unsigned __int128)(t.tick - tick) * tempo;
        tick = t.tick;
        tempo = t.usperquarter;
    }
    quarterus += (unsigned __int128)(lasttick - tick) * tempo;
    return roundeddiv(quarterus, (unsigned __int128)walk->division * 1000);
}

QByteArray midimetrical(const QByteArray& bytes) {
    std::optional<Walk> walk = walkfile(bytes);
    if (!walk || !(walk->division & 0x8000)) return bytes;
    // A tick lasts 1/(fps × perframe) s. With division fps × perframe ticks a
    // quarter note and one second a quarter note it lasts as long; 29.97 fps
    // takes 30 × perframe and 1.001 s.
    const Smpte s = smpte(walk->division);
    const unsigned division = unsigned(s.fps == 29 ? 30 : s.fps) * s.perframe;
    const quint32 tempo = s.fps == 29 ? 1001000 : 1000000;
    const char tempobytes[3] = {char(tempo >> 16), char(tempo >> 8), char(tempo)};

    QByteArray out = bytes;
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    // Tempo events count for nothing under SMPTE; they keep the one tempo.
    for (const TempoChange& t : walk->tempos)
        out.replace(t.data - begin, 3, tempobytes, 3);
    out[12] = char(division >> 8);
    out[13] = char(division);
    // The tempo from the first tick on, at the head of the first track.
    const qsizetype track = walk->firsttrack;
    const quint32 len = be32(begin + track + 4) + 7;
    const char lenbytes[4] = {char(len >> 24), char(len >> 16), char(len >> 8), char(len)};
    out.replace(track + 4, 4, lenbytes, 4);
    const char head[4] = {0x00, char(0xFF), 0x51, 0x03};
    out.insert(track + 8, QByteArray(head, 4) + QByteArray(tempobytes, 3));
    return out;
}

} // namespace platform
