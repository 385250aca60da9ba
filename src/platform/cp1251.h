// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows-1251 text, the code page of every catalog file.
#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace platform::cp1251 {

// Every byte has a character, so decoding never fails and any file reads back
// byte for byte (the one unassigned byte, 0x98, stands for U+0098).
// A table per byte: the catalog load decodes megabytes per reload.
QString decode(std::string_view bytes);
// Decodes into `out`, reusing its storage: no allocation once it is large enough.
void decodeinto(std::string_view bytes, QString& out);
// Decodes to `out`, which has room for bytes.size() characters; returns the end.
char16_t* decodeto(std::string_view bytes, char16_t* out);
inline QString decode(const QByteArray& bytes) {
    return decode(std::string_view(bytes.constData(), bytes.size()));
}

// The cp1251 form of a text, or nothing when one of its characters has none.
std::optional<QByteArray> encode(const QString& text);
bool encodable(const QString& text);

// Lower-case form of one byte (ASCII and Cyrillic letters, Ё/ё, Ukrainian and
// the other Cyrillic letters of the code page), for matching names without
// regard to case directly on the bytes.
namespace detail {
extern const std::array<unsigned char, 256> foldtable;
}
inline unsigned char fold(unsigned char byte) {
    return detail::foldtable[byte];
}
bool equalsnocase(std::string_view a, std::string_view b);

} // namespace platform::cp1251
