// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/codename.h"

#include <gtest/gtest.h>

namespace {

// Pins the short names made from a date and a time. The date and the time each become a string of
// digits, codename turns each string into a few characters, and generatedname joins the two codes,
// date first.
struct CodeCase {
    const char* digits;
    const char* code;
};

TEST(Codename, WorkedValues) {
    // The codes fit repeated division by 32: each remainder adds a character on the left, 0 shown
    // as 7 and 10 upward as letters, until the quotient is 32 or less, which is dropped. 1459
    // leaves 19 (J), then 45 leaves 13 (D), giving DJ; 1055 leaves 31 and stops at 32, giving V.
    const CodeCase cases[] = {
        {"41099", "84B"}, {"1459", "DJ"},  {"957", "T"},  {"191222", "QNM"}, {"101530", "34Q"},
        {"000", "7"},     {"32", "7"},     {"33", "1"},   {"1024", "7"},     {"1056", "17"},
        {"5", "5"},       {"0", "7"},      {"1055", "V"}, {"7", "7"},        {"10", "A"},
        {"31", "V"},      {"11299", "13"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog::codename(QString::fromLatin1(c.digits)).toStdString(), c.code)
            << c.digits;
}

TEST(Codename, DateAndTimeStrings) {
    EXPECT_EQ(catalog::datestring(QDate(1999, 10, 4)), QStringLiteral("41099"));
    EXPECT_EQ(catalog::datestring(QDate(2022, 12, 19)), QStringLiteral("191222"));
    // Day and month go unpadded, while the year keeps two digits: 2, 1, 05.
    EXPECT_EQ(catalog::datestring(QDate(2005, 1, 2)), QStringLiteral("2105"));
    EXPECT_EQ(catalog::timestring(QTime(14, 5, 9)), QStringLiteral("1459"));
    EXPECT_EQ(catalog::timestring(QTime(10, 15, 30)), QStringLiteral("101530"));
    EXPECT_EQ(catalog::timestring(QTime(0, 0, 0)), QStringLiteral("000"));
}

struct NameCase {
    QDateTime moment;
    const char* name;
};

TEST(Codename, GeneratedNames) {
    const NameCase cases[] = {
        {QDateTime(QDate(1999, 10, 4), QTime(14, 5, 9)), "84BDJ"},
        {QDateTime(QDate(1999, 10, 4), QTime(9, 5, 7)), "84BT"},
        {QDateTime(QDate(2022, 12, 19), QTime(10, 15, 30)), "QNM34Q"},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), "G736DN"},
        // Distinct moments can collide: 1 Dec and 11 Feb 1999 at midnight.
        {QDateTime(QDate(1999, 12, 1), QTime(0, 0, 0)), "137"},
        {QDateTime(QDate(1999, 2, 11), QTime(0, 0, 0)), "137"},
        // Milliseconds play no part.
        {QDateTime(QDate(2022, 12, 19), QTime(10, 15, 30, 999)), "QNM34Q"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog::generatedname(c.moment).toStdString(), c.name)
            << c.moment.toString().toStdString();
}

} // namespace
