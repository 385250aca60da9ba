// SPDX-License-Identifier: GPL-3.0-or-later
#include "extractors/extractors.h"
#include "platform/cp1251.h"

#include <QFile>
#include <QStringDecoder>
#include <array>
#include <uchardet/uchardet.h>

namespace extractors {

namespace {

// KOI8-U's upper half.
constexpr std::array<char16_t, 128> koi8uhigh = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580,
    0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451,
    0x0454, 0x2554, 0x0456, 0x0457, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x0491, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x0404, 0x2563, 0x0406, 0x0407, 0x2566, 0x2567, 0x2568, 0x2569,
    0x256A, 0x0490, 0x256C, 0x00A9, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441,
    0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A};

// A sample may end inside a character: a stateful decoder keeps that tail
// back instead of calling it an error.
bool validutf8(QByteArrayView bytes) {
    // decode() returns a lazy result: the bytes are converted only when a QString is made of it,
    // and hasError() means nothing before that. Plain ASCII passes as UTF-8 too.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8.decode(bytes));
    return !utf8.hasError();
}

// Real text is mostly small letters: Windows-1251 has them at E0..FF, KOI8-U
// at C0..DF, each with its Ukrainian ones elsewhere.
Encoding byletters(QByteArrayView bytes) {
    // The word "мир" is EC E8 F0 in Windows-1251 and counts 3 to 0 for it; in KOI8-U it is CD C9
    // D2 and counts 0 to 3. A tie, such as text with none of these bytes, goes to Windows-1251.
    qint64 cp = 0, koi = 0;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) continue;
        if (b >= 0xE0 || b == 0xB3 || b == 0xBF || b == 0xBA || b == 0xB4) ++cp;
        if ((b >= 0xC0 && b <= 0xDF) || b == 0xA4 || b == 0xA6 || b == 0xA7 || b == 0xAD) ++koi;
    }
    return koi > cp ? Encoding::koi8u : Encoding::cp1251;
}

} // namespace

QString koi8u(QByteArrayView bytes) {
    // One byte makes exactly one UTF-16 unit, so the string gets its final size at once and the
    // loop fills every place. Byte 0xC1, for instance, takes entry 0x41 of the table, U+0430.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *out++ = b < 0x80 ? char16_t(b) : koi8uhigh[b - 0x80];
    }
    return text;
}

// Goes from the surest sign to the weakest: a byte order mark, then valid UTF-8, which Cyrillic
// text in a one-byte encoding hardly ever forms by chance, then uchardet's guess, and last the
// letter count.
Encoding detectencoding(QByteArrayView sample) {
    if (sample.startsWith("\xEF\xBB\xBF")) return Encoding::utf8;
    if (sample.startsWith("\xFF\xFE")) return Encoding::utf16le;
    if (sample.startsWith("\xFE\xFF")) return Encoding::utf16be;
    if (validutf8(sample)) return Encoding::utf8;
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, sample.constData(), size_t(sample.size()));
    uchardet_data_end(detector);
    // The name belongs to the detector, so it is copied before the detector is deleted. It is
    // empty when uchardet cannot tell, and then, as with any name not matched below, byletters()
    // decides.
    const QByteArray charset = QByteArray(uchardet_get_charset(detector)).toUpper();
    uchardet_delete(detector);
    if (charset.startsWith("KOI8")) return Encoding::koi8u;
    if (charset == "WINDOWS-1251") return Encoding::cp1251;
    return byletters(sample);
}

QString decodetext(QByteArrayView bytes, Encoding encoding) {
    switch (encoding) {
    case Encoding::utf8: {
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
        QStringDecoder utf8(QStringDecoder::Utf8);
        return utf8.decode(bytes);
    }
    case Encoding::utf16le:
    case Encoding::utf16be: {
        QStringDecoder utf16(encoding == Encoding::utf16le ? QStringDecoder::Utf16LE
                                                           : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Default);
        // Drops the byte order mark. sliced() needs those two bytes to be there, which holds when
        // the encoding came from detectencoding() on the same bytes, as it answers UTF-16 only
        // after seeing the mark.
        return utf16.decode(bytes.sliced(2));
    }
    case Encoding::cp1251:
        return platform::cp1251::decode(std::string_view(bytes.constData(), size_t(bytes.size())));
    case Encoding::koi8u:
        return koi8u(bytes);
    }
    return {};
}

Result textfile(const QString& path, const Limits& limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {Status::damaged, {}};
    if (file.size() > limits.inputbytes) return {Status::toolarge, {}};
    // A character takes at least one byte and at most four in UTF-8, so no
    // more than the output's size is read; what lies beyond would be cut.
    const QByteArray bytes = file.read(limits.outputbytes);
    Sink sink(limits.outputbytes);
    // The first 64 KiB decide for the whole text. The cut may fall inside a character, which
    // validutf8() allows for. An empty file counts as UTF-8 and gives an empty text with status
    // ok.
    const Encoding encoding =
        detectencoding(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 1 << 16)));
    sink.append(decodetext(bytes, encoding));
    return {Status::ok, sink.take()};
}

} // namespace extractors
