// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cp1251.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Checks the conversion between cp1251 bytes and QString, and the case folding of those bytes.
// allbytes supplies the 256 byte values in order for the round trip, while tables of chosen bytes
// and texts cover single characters, refusals and comparisons. Encoding gives an empty optional
// for a text with no form in the page. Folding is checked against a fixed table and again against
// Qt's own lower-casing.
std::string allbytes() {
    std::string s;
    // An int counter, since an unsigned char would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b)
        s.push_back(char(b));
    return s;
}

} // namespace

TEST(Cp1251, EveryByteReadsBackUnchanged) {
    const std::string bytes = allbytes();
    const QString text = cp1251::decode(bytes);
    // One character per byte: a byte that decoded to nothing or to a pair would change the count.
    ASSERT_EQ(text.size(), 256);
    const auto back = cp1251::encode(text);
    ASSERT_TRUE(back.has_value());
    // The size is passed because the first byte is 0, where a plain C string would end.
    EXPECT_EQ(*back, QByteArray(bytes.data(), qsizetype(bytes.size())));
}

TEST(Cp1251, DecodesTheCodePage) {
    struct Case {
        unsigned char byte;
        char16_t ch;
    };
    const Case cases[] = {
        {0x41, u'A'}, {0x00, 0x0000}, {0x7F, 0x007F}, {0x80, u'Ђ'}, {0x88, u'€'}, {0x98, 0x0098},
        {0xA5, u'Ґ'}, {0xA8, u'Ё'},   {0xAA, u'Є'},   {0xAF, u'Ї'}, {0xB2, u'І'}, {0xB3, u'і'},
        {0xB4, u'ґ'}, {0xB8, u'ё'},   {0xB9, u'№'},   {0xBA, u'є'}, {0xBF, u'ї'}, {0xC0, u'А'},
        {0xDF, u'Я'}, {0xE0, u'а'},   {0xFF, u'я'},   {0x96, u'–'}, {0xAB, u'«'}, {0xBB, u'»'},
    };
    for (const Case& c : cases) {
        // A view with an explicit length of 1 lets byte 0 through as a character too.
        const char b = char(c.byte);
        EXPECT_EQ(cp1251::decode(std::string_view(&b, 1)), QString(QChar(c.ch)))
            << "byte " << int(c.byte);
    }
}

TEST(Cp1251, EncodesUkrainianText) {
    const auto bytes = cp1251::encode(QStringLiteral("Шафа ҐЄІЇ ґєії №1"));
    ASSERT_TRUE(bytes.has_value());
    // The last 1 stands in a literal of its own: written straight after \xB9 it would be read as a
    // third hex digit of the escape.
    EXPECT_EQ(*bytes, QByteArray("\xD8\xE0\xF4\xE0 \xA5\xAA\xB2\xAF \xB4\xBA\xB3\xBF \xB9"
                                 "1"));
}

TEST(Cp1251, RefusesTextWithoutACp1251Form) {
    const QString cases[] = {
        QStringLiteral("Ω"),                   // Greek
        QStringLiteral("Œuvre"),               // Latin outside the page
        QString(QChar(0x0081)),                // a C1 control other than the 0x98 stand-in
        QStringLiteral("ok ") + QChar(0xD83D), // a lone surrogate
        QStringLiteral("smile 😀"),             // a surrogate pair
        QStringLiteral("日本"),
    };
    for (const QString& text : cases) {
        EXPECT_FALSE(cp1251::encode(text).has_value()) << text.toStdString();
        EXPECT_FALSE(cp1251::encodable(text)) << text.toStdString();
    }
    EXPECT_TRUE(cp1251::encodable(QStringLiteral("Папка «Договори» – 2024")));
    EXPECT_TRUE(cp1251::encodable(QString()));
}

TEST(Cp1251, FoldsCapitalsToSmallLetters) {
    struct Case {
        unsigned char upper, lower;
    };
    // Capitals of the basic alphabet lie 0x20 below their small letters, C0 to E0, but the rest
    // follow no single distance: 81 to 83 is 2, A3 to BC is 0x19. A fold that only added 0x20
    // would fail here.
    const Case cases[] = {
        {'A', 'a'},   {'Z', 'z'},   {0xC0, 0xE0}, {0xDF, 0xFF}, {0xA8, 0xB8}, // Ё
        {0xA5, 0xB4},                                                         // Ґ
        {0xB2, 0xB3},                                                         // І
        {0xAA, 0xBA},                                                         // Є
        {0xAF, 0xBF},                                                         // Ї
        {0xA1, 0xA2}, {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C},
        {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA3, 0xBC}, {0xBD, 0xBE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp1251::fold(c.upper), c.lower) << "byte " << int(c.upper);
        EXPECT_EQ(cp1251::fold(c.lower), c.lower) << "byte " << int(c.lower);
    }
    // Bytes that are not letters stay as they are.
    const unsigned char others[] = {'0', '[', '@', '_', 0x98, 0xB9, 0xAB, 0xA0};
    // @ and [ lie just outside A to Z, so they catch a range that is one too wide.
    for (unsigned char b : others)
        EXPECT_EQ(cp1251::fold(b), b) << "byte " << int(b);
}

TEST(Cp1251, FoldAgreesWithUnicodeLowerCase) {
    // Every byte whose character has a small form in the page folds to it.
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString lower = cp1251::decode(std::string_view(&byte, 1)).toLower();
        const auto expected = cp1251::encode(lower);
        ASSERT_TRUE(expected.has_value());
        // Byte C0 decodes to А, lower-cases to а and encodes to E0, which fold must give too.
        EXPECT_EQ(cp1251::fold((unsigned char)b), (unsigned char)(*expected)[0]) << "byte " << b;
    }
}

TEST(Cp1251, ComparesNamesWithoutRegardToCase) {
    struct Case {
        QString a, b;
        bool equal;
    };
    const Case cases[] = {
        {QStringLiteral("DOC.INI"), QStringLiteral("doc.ini"), true},
        {QStringLiteral("ЗВІТ Ґанку"), QStringLiteral("звіт ґанку"), true},
        {QStringLiteral("Ёлка"), QStringLiteral("ёЛКА"), true},
        {QStringLiteral("Їжак"), QStringLiteral("їжак"), true},
        {QStringLiteral("І"), QStringLiteral("i"), false}, // Cyrillic І is not Latin i
        {QStringLiteral("е"), QStringLiteral("ё"), false},
        {QStringLiteral("Г"), QStringLiteral("ґ"), false},
        {QStringLiteral("doc"), QStringLiteral("doc.ini"), false},
        {QString(), QString(), true},
    };
    for (const Case& c : cases) {
        // Each text in the table must have a cp1251 form, as the optional is dereferenced without
        // a check.
        const QByteArray a = *cp1251::encode(c.a);
        const QByteArray b = *cp1251::encode(c.b);
        EXPECT_EQ(cp1251::equalsnocase(a.toStdString(), b.toStdString()), c.equal)
            << c.a.toStdString() << " / " << c.b.toStdString();
    }
}
