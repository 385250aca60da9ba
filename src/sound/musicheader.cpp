// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/musicheader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace platform {

// Recognizes a music file by its magic bytes and checks its header against fixed limits before a
// decoder reads it. The format found by musicformat() goes with the same bytes to
// musicheaderfault(), which picks the checker for that format. The checkers read through Bytes,
// where anything past the end counts as 0, and return an empty string or the first fault found,
// worded to fit into a longer message. They rely on the magic having matched, so the two functions
// must be kept in step.
MusicFormat musicformat(const QByteArray& bytes) {
    auto at = [&](qsizetype offset, const char* magic) {
        const qsizetype n = qsizetype(std::strlen(magic));
        // The size is tested first, so a file shorter than the magic simply does not match.
        return bytes.size() >= offset + n && std::memcmp(bytes.constData() + offset, magic, n) == 0;
    };
    if (at(0, "MThd")) return MusicFormat::Midi;
    if (at(0, "RIFF") && at(8, "WAVE")) return MusicFormat::Wave;
    // AIFF shares the Wave format; musicheaderfault() tells the two apart again by the RIFF tag.
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return MusicFormat::Wave;
    if (at(0, "OggS")) return MusicFormat::Ogg;
    if (at(0, "fLaC")) return MusicFormat::Flac;
    if (at(0, "ID3")) return MusicFormat::Mp3;
    // An MPEG audio frame header: eleven sync bits, then layer III.
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && (uchar(bytes[1]) & 0xE6) == 0xE2)
        return MusicFormat::Mp3;
    if (at(0, "Extended Module:") || at(0, "IMPM") || at(44, "SCRM")) return MusicFormat::Module;
    // These modules have no magic at their start, only a tag at offset 1080 behind the title,
    // sample and order tables, so they are tried last.
    for (const char* tag : {"M.K.", "M!K!", "FLT4", "FLT8", "4CHN", "6CHN", "8CHN"})
        if (at(1080, tag)) return MusicFormat::Module;
    return MusicFormat::None;
}

namespace {

// Bounds-checked reading of the file's bytes; every offset is 64-bit, so no
// size taken from the file can wrap.
class Bytes {
  public:
    // Keeps a reference, not a copy: the array must outlive this object.
    explicit Bytes(const QByteArray& b) : m_b(b) {}
    qint64 size() const { return m_b.size(); }
    bool has(qint64 offset, qint64 n) const {
        return offset >= 0 && n >= 0 && offset + n <= size();
    }
    bool is(qint64 offset, const char* tag) const {
        const qint64 n = qint64(std::strlen(tag));
        return has(offset, n) && std::memcmp(m_b.constData() + offset, tag, size_t(n)) == 0;
    }
    // Unsigned little- or big-endian values of `n` bytes; 0 past the end.
    quint64 le(qint64 offset, int n) const {
        quint64 v = 0;
        // Starts at the highest byte, so that the first byte ends up lowest: 44 AC 00 00 in
        // hexadecimal gives 0xAC44, which is 44100.
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | byte(offset + i);
        return v;
    }
    // The first byte ends up highest: 00 00 22 in hexadecimal gives 34.
    quint64 be(qint64 offset, int n) const {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | byte(offset + i);
        return v;
    }
    // A missing byte looks like a real 0, so a checker that accepts 0 in a field also has to ask
    // has().
    quint64 byte(qint64 offset) const { return has(offset, 1) ? uchar(m_b[offset]) : 0; }

  private:
    const QByteArray& m_b;
};

// A chunk as its header declares it. The walkers compare size with the rest of the file before
// they keep one, so a stored chunk lies wholly inside the file.
struct Chunk {
    qint64 body = 0; // offset of the chunk's contents
    qint64 size = 0;
};

// Zero is refused as well, which also keeps the frame size in wavformat() from becoming 0.
bool sanechannels(quint64 n) {
    return n >= 1 && n <= maxmusicchannels;
}
bool sanerate(quint64 n) {
    return n >= 1 && n <= quint64(maxmusicrate);
}

// ---- WAV ----

const char pcmguidtail[] = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";

// The "fmt " chunk; its frame size in bytes, or the fault.
QString wavformat(const Bytes& b, const Chunk& fmt, quint64& frame) {
    // The fields read below fill exactly these 16 bytes.
    if (fmt.size < 16) return QStringLiteral("its format chunk is too short");
    const qint64 at = fmt.body;
    quint64 tag = b.le(at, 2);
    const quint64 channels = b.le(at + 2, 2), rate = b.le(at + 4, 4);
    const quint64 byterate = b.le(at + 8, 4), align = b.le(at + 12, 2), bits = b.le(at + 14, 2);
    if (tag == 0xFFFE) { // extensible: the real tag leads the subformat's GUID
        if (fmt.size < 40 || b.le(at + 16, 2) < 22 || b.le(at + 18, 2) > bits)
            return QStringLiteral("its extensible format is incomplete");
        // The GUID starts at offset 24 with the two bytes of the tag; these 14 complete it and end
        // at 40, the size asked for above.
        for (int i = 0; i < 14; ++i)
            if (b.byte(at + 26 + i) != uchar(pcmguidtail[i]))
                return QStringLiteral("its extensible format is of an unknown kind");
        tag = b.le(at + 24, 2);
    }
    // Each encoding goes with its own sample sizes: 16 bits are accepted for tag 1 but not for tag
    // 3. A tag not listed leaves this false.
    bool known = false;
    if (tag == 1) known = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (tag == 3) known = bits == 32 || bits == 64;
    if (tag == 6 || tag == 7) known = bits == 8;
    if (!known)
        return QStringLiteral("its samples (encoding %1, %2 bits) are of no kind the player knows")
            .arg(tag)
            .arg(bits);
    if (!sanechannels(channels)) return QStringLiteral("it has %1 channels").arg(channels);
    if (!sanerate(rate)) return QStringLiteral("its rate is %1 samples a second").arg(rate);
    // Every accepted bits value is a multiple of 8, so the division is exact: 2 channels of 16
    // bits make 4 bytes. At 44100 samples a second the byte rate must then be 176400.
    frame = channels * bits / 8;
    if (align != frame || byterate != rate * frame)
        return QStringLiteral("its block alignment or byte rate does not match its format");
    return {};
}

// The sampler chunk's loops lie inside the data, in order.
QString wavloops(const Bytes& b, const Chunk& smpl, quint64 frames) {
    // 36 fixed bytes come first, then 24 for each loop.
    if (smpl.size < 36) return QStringLiteral("its sampler chunk is too short");
    const quint64 loops = b.le(smpl.body + 28, 4);
    // Dividing the space there is avoids multiplying a count taken from the file. A chunk of 84
    // bytes has 48 left and so holds at most 2 loops.
    if (loops > quint64(smpl.size - 36) / 24)
        return QStringLiteral("its sampler chunk claims more loops than it holds");
    for (quint64 i = 0; i < loops; ++i) {
        const qint64 loop = smpl.body + 36 + qint64(i) * 24;
        // The end is the last sample played, not the one after it: with 1000 frames, 999 is the
        // highest allowed.
        const quint64 start = b.le(loop + 8, 4), end = b.le(loop + 12, 4);
        if (start > end || end >= frames)
            return QStringLiteral("a loop of its sampler chunk lies outside its samples");
    }
    return {};
}

// The subchunks of a LIST chunk fit inside it.
bool wavlistfits(const Bytes& b, const Chunk& list) {
    // The first 4 bytes of the contents are the list's type; the subchunks follow.
    qint64 at = list.body + 4, end = list.body + list.size;
    // A wholly empty list is accepted, but one of 1 to 3 bytes cannot hold its type.
    if (list.size < 4) return list.size == 0;
    while (end - at >= 8) {
        const qint64 size = qint64(b.le(at + 4, 4));
        if (size > end - at - 8) return false;
        // Odd sizes are followed by a pad byte: 5 bytes of contents advance by 14. The pad may
        // carry the offset one past the end, which makes the difference negative and ends the
        // loop.
        at += 8 + size + (size & 1);
    }
    return true;
}

// Collects the chunks first and checks them afterwards, because they may come in any order and the
// loops can only be judged once the frame size and the data size are known.
QString wavfault(const Bytes& b) {
    std::optional<Chunk> fmt, data;
    std::vector<Chunk> samplers, lists;
    // The chunks start after the 12 bytes of RIFF, size and WAVE. Fewer than 8 bytes left cannot
    // hold a chunk header and are ignored.
    for (qint64 at = 12; b.size() - at >= 8;) {
        const Chunk c{at + 8, qint64(b.le(at + 4, 4))};
        if (c.size > b.size() - c.body)
            return QStringLiteral("a chunk runs past the end of the file");
        // The first format chunk counts, and so does the first data chunk; later ones are only
        // stepped over.
        if (b.is(at, "fmt ") && !fmt) fmt = c;
        if (b.is(at, "data") && !data) data = c;
        if (b.is(at, "smpl")) samplers.push_back(c);
        if (b.is(at, "LIST")) lists.push_back(c);
        at = c.body + c.size + (c.size & 1);
    }
    if (!fmt) return QStringLiteral("it has no format chunk");
    if (!data) return QStringLiteral("it has no data chunk");
    quint64 frame = 0;
    if (QString fault = wavformat(b, *fmt, frame); !fault.isEmpty()) return fault;
    // wavformat() has succeeded here, so frame is at least 1. An incomplete last frame is dropped:
    // 4003 bytes of 4-byte frames count as 1000.
    for (const Chunk& smpl : samplers)
        if (QString fault = wavloops(b, smpl, quint64(data->size) / frame); !fault.isEmpty())
            return fault;
    for (const Chunk& list : lists)
        if (!wavlistfits(b, list)) return QStringLiteral("its list chunk is damaged");
    return {};
}

// ---- AIFF and AIFF-C ----

// The integer part of an 80-bit IEEE extended number; nothing when it is
// negative, below 1 or far beyond any rate.
std::optional<quint64> extendedinteger(const Bytes& b, qint64 at) {
    const quint64 signexp = b.be(at, 2), mantissa = b.be(at + 2, 8);
    if (signexp & 0x8000) return std::nullopt;
    // The exponent is stored with 16383 added: 0x400E stands for 15.
    const qint64 exponent = qint64(signexp) - 16383;
    if (exponent < 0 || exponent > 32) return std::nullopt;
    // The mantissa's top bit is worth 2 to the power of the exponent. For 44100 the exponent is
    // 15, and shifting by 48 leaves 0xAC44. The range test above keeps the shift between 31 and
    // 63.
    return mantissa >> (63 - exponent);
}

QString aifffault(const Bytes& b) {
    const bool compressed = b.is(8, "AIFC");
    std::optional<Chunk> comm, ssnd;
    // The same walk as in wavfault(), but with big-endian sizes.
    for (qint64 at = 12; b.size() - at >= 8;) {
        const Chunk c{at + 8, qint64(b.be(at + 4, 4))};
        if (c.size > b.size() - c.body)
            return QStringLiteral("a chunk runs past the end of the file");
        if (b.is(at, "COMM") && !comm) comm = c;
        if (b.is(at, "SSND") && !ssnd) ssnd = c;
        at = c.body + c.size + (c.size & 1);
    }
    // The common fields take 18 bytes; AIFF-C adds the 4-byte name of the compression.
    if (!comm || comm->size < (compressed ? 22 : 18))
        return QStringLiteral("it has no whole common chunk");
    // The contents start with 8 bytes, the offset and the block size, before any samples.
    if (!ssnd || ssnd->size < 8) return QStringLiteral("it has no sound data chunk");
    const qint64 at = comm->body;
    const quint64 channels = b.be(at, 2), frames = b.be(at + 2, 4), bits = b.be(at + 6, 2);
    const std::optional<quint64> rate = extendedinteger(b, at + 8);
    // Spellings that are checked alike are folded into one name, and plain AIFF counts as NONE. A
    // kind not listed matches none of the tests below and is refused.
    const QByteArray kind = compressed ? QByteArray(b.is(at + 18, "NONE")   ? "NONE"
                                                    : b.is(at + 18, "sowt") ? "sowt"
                                                    : b.is(at + 18, "fl32") ? "fl32"
                                                    : b.is(at + 18, "FL32") ? "fl32"
                                                    : b.is(at + 18, "fl64") ? "fl64"
                                                    : b.is(at + 18, "ALAW") ? "law"
                                                    : b.is(at + 18, "ULAW") ? "law"
                                                                            : "")
                                       : QByteArray("NONE");
    bool known = false;
    quint64 samplebytes = bits / 8;
    if (kind == "NONE" || kind == "sowt")
        known = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (kind == "fl32") known = bits == 32;
    if (kind == "fl64") known = bits == 64;
    if (kind == "law") {
        known = bits == 16; // the size of a decoded sample; one byte is stored
        samplebytes = 1;
    }
    if (!known) return QStringLiteral("its samples are of no kind the player knows");
    if (!sanechannels(channels)) return QStringLiteral("it has %1 channels").arg(channels);
    if (!rate || !sanerate(*rate)) return QStringLiteral("its rate is not a sane one");
    // Unused bytes between the 8-byte head and the first sample. Testing the offset by itself
    // first keeps the subtraction after it from wrapping. The product fits into 64 bits, as its
    // factors have at most 32, 16 and 4 bits.
    const quint64 offset = b.be(ssnd->body, 4);
    if (offset > quint64(ssnd->size - 8) ||
        frames * channels * samplebytes > quint64(ssnd->size - 8) - offset)
        return QStringLiteral("its sound data chunk holds fewer samples than it claims");
    return {};
}

// ---- the others ----

QString oggfault(const Bytes& b) {
    // The first page begins a stream; its first packet is the codec's header.
    if (b.byte(4) != 0 || !(b.byte(5) & 0x02) || !b.has(0, 27))
        return QStringLiteral("its first page does not begin a stream");
    const qint64 segments = qint64(b.byte(26));
    // The segment table starts at byte 27 with one byte for each segment, and the first packet
    // follows it: with one segment it starts at 28.
    const qint64 packet = 27 + segments;
    if (segments == 0 || !b.has(27, segments)) return QStringLiteral("its first page is cut short");
    if (b.is(packet, "\x01vorbis")) {
        // The identification header is 30 bytes long, and its version must be 0.
        if (!b.has(packet, 30) || b.le(packet + 7, 4) != 0)
            return QStringLiteral("its Vorbis header is damaged");
        const quint64 blocks = b.byte(packet + 28);
        // Both block sizes are stored as powers of two, the small one in the low half: 0xB8 means
        // 256 and 2048. The limits 6 and 13 allow 64 to 8192 samples.
        const quint64 small = blocks & 0x0F, large = blocks >> 4;
        if (!sanechannels(b.byte(packet + 11)) || !sanerate(b.le(packet + 12, 4)) || small < 6 ||
            large > 13 || small > large || !(b.byte(packet + 29) & 1))
            return QStringLiteral("its Vorbis header is out of bounds");
        return {};
    }
    // 19 bytes are the shortest Opus header. Only the upper half of the version byte must be 0, so
    // minor versions pass.
    if (b.is(packet, "OpusHead")) {
        if (!b.has(packet, 19) || (b.byte(packet + 8) >> 4) != 0 ||
            !sanechannels(b.byte(packet + 9)))
            return QStringLiteral("its Opus header is damaged");
        return {};
    }
    return QStringLiteral("it holds neither Vorbis nor Opus");
}

QString flacfault(const Bytes& b) {
    // The first metadata block must be the 34 bytes of STREAMINFO.
    if ((b.byte(4) & 0x7F) != 0 || b.be(5, 3) != 34 || !b.has(8, 34))
        return QStringLiteral("it has no stream information");
    const quint64 minblock = b.be(8, 2), maxblock = b.be(10, 2);
    const quint64 packed = b.be(18, 4); // 20 bits rate, 3 channels - 1, 5 bits - 1, 4 of the count
    // For 44100 Hz, stereo and 16 bits the field is 0x0AC442F0: the top 20 bits give 44100 and the
    // five sample-size bits give 15, plus 1. The channel count needs no test here, as three bits
    // cannot exceed 8.
    const quint64 rate = packed >> 12, bits = ((packed >> 4) & 0x1F) + 1;
    if (minblock < 16 || maxblock < minblock || !sanerate(rate) || bits < 4)
        return QStringLiteral("its stream information is out of bounds");
    return {};
}

QString mp3fault(const Bytes& b) {
    if (b.is(0, "ID3")) {
        const quint64 major = b.byte(3);
        quint64 size = 0;
        for (int i = 6; i < 10; ++i) {
            if (b.byte(i) & 0x80) return QStringLiteral("its tag header is damaged");
            // The size has seven bits in each byte: 00 00 02 01 gives 2 × 128 + 1 = 257. A set top
            // bit is therefore a fault.
            size = size << 7 | b.byte(i);
        }
        // The length can be tested after the reads above, because bytes past the end read as 0.
        if (major < 2 || major > 4 || b.byte(4) == 0xFF || !b.has(0, 10))
            return QStringLiteral("its tag header is damaged");
        // Only version 4 tags can have a footer. Its 10 bytes are not part of the stored size, and
        // neither are the 10 of the header.
        const quint64 footer = (major == 4 && (b.byte(5) & 0x10)) ? 10 : 0;
        if (!b.has(0, qint64(10 + size + footer)))
            return QStringLiteral("its tag runs past the end");
        return {};
    }
    if (!b.has(0, 4)) return QStringLiteral("its first frame is cut short");
    const quint64 version = (b.byte(1) >> 3) & 3, bitrate = b.byte(2) >> 4;
    const quint64 rate = (b.byte(2) >> 2) & 3;
    // These three values are reserved in an MPEG frame header, so no real frame has them.
    if (version == 1 || bitrate == 15 || rate == 3)
        return QStringLiteral("its first frame header is damaged");
    return {};
}

QString modulefault(const Bytes& b) {
    const QString tables = QStringLiteral("its song tables are out of bounds or cut short");
    if (b.is(0, "Extended Module:")) {
        // The header size counts from its own field at offset 60; at least 20 bytes are needed to
        // cover the fields read here.
        const qint64 header = qint64(b.le(60, 4));
        if (!b.has(60, 20) || header < 20 || !b.has(60, header) || b.le(64, 2) > 256 ||
            b.le(68, 2) < 1 || b.le(68, 2) > 64 || b.le(70, 2) > 256 || b.le(72, 2) > 128)
            return tables;
        return {};
    }
    if (b.is(0, "IMPM")) {
        const qint64 orders = qint64(b.le(0x20, 2)), instruments = qint64(b.le(0x22, 2));
        const qint64 samples = qint64(b.le(0x24, 2)), patterns = qint64(b.le(0x26, 2));
        // After 0xC0 fixed bytes come one byte for each order and a 4-byte offset for each
        // instrument, sample and pattern. With 32 orders and 40 offsets the tables end at 192 + 32
        // + 160 = 384.
        if (orders > 256 || instruments > 240 || samples > 240 || patterns > 240 ||
            !b.has(0, 0xC0 + orders + 4 * (instruments + samples + patterns)))
            return tables;
        return {};
    }
    if (b.is(44, "SCRM")) {
        const qint64 orders = qint64(b.le(0x20, 2)), instruments = qint64(b.le(0x22, 2));
        const qint64 patterns = qint64(b.le(0x24, 2));
        // The same layout idea as above, with 0x60 fixed bytes and 2-byte pointers.
        if (b.byte(0x1D) != 16 || orders > 256 || instruments > 240 || patterns > 240 ||
            !b.has(0, 0x60 + orders + 2 * (instruments + patterns)))
            return tables;
        return {};
    }
    // A four-to-eight-channel MOD: its order table names the patterns that follow.
    const quint64 length = b.byte(950);
    if (length < 1 || length > 128) return tables;
    quint64 patterns = 0;
    // All 128 entries are scanned, not just the first length ones. Patterns count from 0, so a
    // highest entry of 9 means 10 patterns.
    for (qint64 i = 952; i < 1080; ++i)
        patterns = std::max(patterns, b.byte(i) + 1);
    const qint64 channels = b.is(1080, "6CHN")                           ? 6
                            : (b.is(1080, "8CHN") || b.is(1080, "FLT8")) ? 8
                                                                         : 4;
    // The patterns start at 1084, right after the tag. Each has 64 rows of 4 bytes a channel: 1024
    // bytes with 4 channels, so 10 patterns need 10240.
    if (!b.has(1084, qint64(patterns) * 64 * channels * 4)) return tables;
    return {};
}

} // namespace

QString musicheaderfault(MusicFormat format, const QByteArray& bytes) {
    const Bytes b(bytes);
    switch (format) {
    case MusicFormat::Wave:
        // Wave stands for both containers, so the first tag decides which checker runs.
        return b.is(0, "RIFF") ? wavfault(b) : aifffault(b);
    case MusicFormat::Ogg:
        return oggfault(b);
    case MusicFormat::Flac:
        return flacfault(b);
    case MusicFormat::Mp3:
        return mp3fault(b);
    case MusicFormat::Module:
        return modulefault(b);
    // Nothing is checked for MIDI here; TMediaPlayer::Open() validates it through midilengthms()
    // instead.
    case MusicFormat::Midi:
    case MusicFormat::None:
        break;
    }
    return {};
}

} // namespace platform
