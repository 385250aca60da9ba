// SPDX-License-Identifier: GPL-3.0-or-later
// The cp1251 codec: every byte string decodes and encodes back unchanged;
// a UTF-16 text encodes exactly when each of its characters has a byte, and
// then decodes back; case folding is a consistent equivalence.
#include "check.h"
#include "platform/cp1251.h"

#include <QString>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace cp = platform::cp1251;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const QString text = cp::decode(bytes);
    FUZZ_CHECK(text.size() == qsizetype(size));
    QString into = QStringLiteral("stale storage to be reused");
    cp::decodeinto(bytes, into);
    FUZZ_CHECK(into == text);
    const auto back = cp::encode(text);
    FUZZ_CHECK(back && std::string_view(back->constData(), size_t(back->size())) == bytes);
    FUZZ_CHECK(cp::encodable(text));

    // The same bytes as UTF-16 units: any text, lone surrogates included.
    QString units(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, size / 2 * 2);
    const auto encoded = cp::encode(units);
    FUZZ_CHECK(cp::encodable(units) == encoded.has_value());
    if (encoded) {
        FUZZ_CHECK(encoded->size() == units.size());
        FUZZ_CHECK(cp::decode(*encoded) == units);
    }

    // Folding: a byte string matches itself and its folded form, both ways,
    // and never a string of another length.
    std::string folded(bytes);
    for (char& c : folded)
        c = char(cp::fold(static_cast<unsigned char>(c)));
    for (const char c : folded)
        FUZZ_CHECK(cp::fold(static_cast<unsigned char>(c)) == static_cast<unsigned char>(c));
    FUZZ_CHECK(cp::equalsnocase(bytes, bytes));
    FUZZ_CHECK(cp::equalsnocase(bytes, folded) && cp::equalsnocase(folded, bytes));
    if (size > 0) FUZZ_CHECK(!cp::equalsnocase(bytes, bytes.substr(1)));
    const std::string_view half = bytes.substr(0, size / 2), rest = bytes.substr(size / 2);
    FUZZ_CHECK(cp::equalsnocase(half, rest) == cp::equalsnocase(rest, half));
    return 0;
}
