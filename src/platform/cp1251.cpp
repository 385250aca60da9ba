// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cp1251.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform::cp1251 {

namespace {

// Characters of the bytes 0x80..0xFF. 0x98 has none in the code page; it keeps
// U+0098 so that every file decodes and encodes back unchanged.
constexpr std::array<char16_t, 128> high = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // 0xF8
};

// One entry of the encoding table: `ch` is the search key and `byte` the answer, so high[0],
// 0x0402, becomes {0x0402, 0x80}.
struct Reverse {
    char16_t ch;
    unsigned char byte;
};

// The high half sorted by character, for encoding by binary search.
constexpr std::array<Reverse, 128> makereverse() {
    std::array<Reverse, 128> r{};
    for (unsigned i = 0; i < 128; ++i)
        r[i] = {high[i], static_cast<unsigned char>(0x80 + i)};
    // encodechar searches with this same order on `ch`; any other order would make its binary
    // search miss characters. The characters of `high` are all different, so each has exactly one
    // byte.
    std::sort(r.begin(), r.end(), [](const Reverse& a, const Reverse& b) { return a.ch < b.ch; });
    return r;
}
constexpr std::array<Reverse, 128> reverse = makereverse();

// Starts from the identity, so digits, punctuation and lower-case letters fold to themselves, then
// overwrites the upper-case bytes. No lower-case target is itself an upper-case entry, so folding
// twice gives the same as folding once.
constexpr std::array<unsigned char, 256> makefold() {
    std::array<unsigned char, 256> f{};
    for (unsigned i = 0; i < 256; ++i)
        f[i] = static_cast<unsigned char>(i);
    for (unsigned i = 'A'; i <= 'Z'; ++i)
        f[i] = static_cast<unsigned char>(i + 0x20);
    // The main alphabet keeps its cases 0x20 apart, like ASCII: 0xC0 (А) gives 0xE0 (а) and 0xDF
    // (Я) gives 0xFF (я).
    for (unsigned i = 0xC0; i <= 0xDF; ++i)
        f[i] = static_cast<unsigned char>(i + 0x20);
    // These letters have no common distance between their cases (0xA8 to 0xB8 is 16, 0xB2 to 0xB3
    // is 1), so each pair is listed.
    constexpr std::pair<unsigned char, unsigned char> others[] = {
        {0xA8, 0xB8}, // Ё
        {0xAA, 0xBA}, // Є
        {0xAF, 0xBF}, // Ї
        {0xB2, 0xB3}, // І
        {0xA5, 0xB4}, // Ґ
        {0xA1, 0xA2}, // Ў
        {0x80, 0x90}, // Ђ
        {0x81, 0x83}, // Ѓ
        {0x8A, 0x9A}, // Љ
        {0x8C, 0x9C}, // Њ
        {0x8D, 0x9D}, // Ќ
        {0x8E, 0x9E}, // Ћ
        {0x8F, 0x9F}, // Џ
        {0xA3, 0xBC}, // Ј
        {0xBD, 0xBE}, // Ѕ
    };
    for (const auto& [upper, lower] : others)
        f[upper] = lower;
    return f;
}
// Joins ASCII, which is the same in both encodings, to `high`, so that the decoders index by any
// byte without a branch.
constexpr std::array<char16_t, 256> makecharacters() {
    std::array<char16_t, 256> t{};
    for (unsigned i = 0; i < 0x80; ++i)
        t[i] = char16_t(i);
    for (unsigned i = 0; i < 0x80; ++i)
        t[0x80 + i] = high[i];
    return t;
}
constexpr std::array<char16_t, 256> characters = makecharacters();

// Tries the two ranges that need only arithmetic before searching the table.
std::optional<unsigned char> encodechar(char16_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    // U+0410 gives 0xC0 and U+044F gives 0x3F + 0xC0 = 0xFF. Letters outside the run, such as Ё, І
    // and Ґ, go on to the search.
    if (c >= 0x0410 && c <= 0x044F) // the Cyrillic alphabet is one run
        return static_cast<unsigned char>(c - 0x0410 + 0xC0);
    auto it = std::lower_bound(reverse.begin(), reverse.end(), c,
                               [](const Reverse& r, char16_t v) { return r.ch < v; });
    // The search stops at the first entry not below `c`, which may be another character: U+0080
    // lands on U+0098 and must be refused.
    if (it != reverse.end() && it->ch == c) return it->byte;
    return std::nullopt; // surrogates land here too: nothing outside the BMP is in the page
}

} // namespace

const std::array<unsigned char, 256> detail::foldtable = makefold();

QString decode(std::string_view bytes) {
    if (bytes.empty()) return QString(QLatin1String("")); // empty, not null: a present value
    // One byte gives exactly one UTF-16 unit, so the loop fills the whole buffer and no
    // uninitialized character is left.
    QString out(qsizetype(bytes.size()), Qt::Uninitialized);
    auto* dst = reinterpret_cast<char16_t*>(out.data());
    for (const char ch : bytes)
        *dst++ = characters[static_cast<unsigned char>(ch)];
    return out;
}

// Whatever `out` held is overwritten; empty input leaves it with length 0.
void decodeinto(std::string_view bytes, QString& out) {
    out.resize(qsizetype(bytes.size()));
    auto* dst = reinterpret_cast<char16_t*>(out.data());
    for (const char ch : bytes)
        *dst++ = characters[static_cast<unsigned char>(ch)];
}

// Neither checks the room nor writes a terminator. The returned end lets a caller append the next
// piece there.
char16_t* decodeto(std::string_view bytes, char16_t* out) {
    for (const char ch : bytes)
        *out++ = characters[static_cast<unsigned char>(ch)];
    return out;
}

// Each UTF-16 unit takes one byte, so the text's length is the exact output size. Empty text gives
// an empty array, not nullopt.
std::optional<QByteArray> encode(const QString& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    for (const QChar qc : text) {
        const auto b = encodechar(qc.unicode());
        // One character outside the page discards the whole result; nothing is replaced by a
        // substitute.
        if (!b) return std::nullopt;
        *dst++ = static_cast<char>(*b);
    }
    return out;
}

// Applies encode's own test without building the bytes, so the two agree; true for empty text.
bool encodable(const QString& text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return encodechar(c.unicode()).has_value(); });
}

// Folding maps one byte to one byte, so texts of different lengths can't match. 0xC0 and 0xE0
// compare equal.
bool equalsnocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace platform::cp1251
