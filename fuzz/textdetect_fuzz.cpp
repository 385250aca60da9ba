// SPDX-License-Identifier: GPL-3.0-or-later
// Plain text's encoding: any bytes get an encoding and decode under each one;
// a single-byte code page gives a character a byte; real UTF-8 is always
// taken for UTF-8, also when the sample is cut inside a character.
#include "check.h"
#include "extractors/extractors.h"

#include <QString>
#include <cstdint>

using extractors::Encoding;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Encoding found = extractors::detectencoding(bytes);
    FUZZ_CHECK(int(found) >= int(Encoding::utf8) && int(found) <= int(Encoding::koi8u));
    for (const Encoding e : {Encoding::utf8, Encoding::utf16le, Encoding::utf16be, Encoding::cp1251,
                             Encoding::koi8u}) {
        if ((e == Encoding::utf16le || e == Encoding::utf16be) && size < 2) continue;
        const QString text = extractors::decodetext(bytes, e);
        if (e == Encoding::cp1251 || e == Encoding::koi8u)
            FUZZ_CHECK(text.size() == qsizetype(size));
        if (e == Encoding::koi8u)
            for (qsizetype i = 0; i < text.size(); ++i)
                FUZZ_CHECK((text[i].unicode() < 0x80) == (data[i] < 0x80));
    }
    // The bytes as UTF-16 units written out as UTF-8: valid by construction.
    QString units(qsizetype(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < units.size(); ++i)
        units[i] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    const QByteArray utf8 = units.toUtf8();
    if (!utf8.startsWith("\xEF\xBB\xBF")) {
        FUZZ_CHECK(extractors::detectencoding(utf8) == Encoding::utf8);
        if (utf8.size() > 1)
            FUZZ_CHECK(extractors::detectencoding(QByteArrayView(utf8).chopped(1)) ==
                       Encoding::utf8);
        FUZZ_CHECK(extractors::decodetext(utf8, Encoding::utf8) == QString::fromUtf8(utf8));
    }
    return 0;
}
