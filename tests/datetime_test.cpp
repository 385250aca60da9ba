// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/datetime.h"
#include "platform/errors.h"
#include "storage/filestamp.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::TempDir;

// Checks the date and time texts, the clock that can be fixed, and the stamp and size read from a
// file. The formats and the clock are shared by the whole process: a test sets them with
// setdateformats or setnow and reads them back through the text functions or now. TearDown passes
// empty values for both, which brings the system's formats and the running clock back, so one
// test's settings do not reach the next.
class DateTime : public ::testing::Test {
  protected:
    void TearDown() override {
        setdateformats({}, {});
        setnow({});
    }
};

TEST_F(DateTime, TextLeavesOutTheTimeAtExactlyMidnight) {
    setdateformats("dd.MM.yyyy", "HH:mm:ss");
    struct Case {
        QDateTime moment;
        QString text;
    };
    // The last row shows that a fraction is cut off, not rounded: 23:59:59.999 stays in 1999. One
    // second past midnight is enough to bring the time back.
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7)), "09.03.2024 14:05:07"},
        {QDateTime(QDate(2024, 3, 9), QTime(0, 0, 0)), "09.03.2024"},
        {QDateTime(QDate(2024, 3, 9), QTime(0, 0, 0, 500)), "09.03.2024"}, // milliseconds ignored
        {QDateTime(QDate(2024, 3, 9), QTime(0, 0, 1)), "09.03.2024 00:00:01"},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), "31.12.1999 23:59:59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(datetimetext(c.moment), c.text);
}

TEST_F(DateTime, FormatsAndSeparatorFollowWhatWasSet) {
    setdateformats("M/d/yy", "h:mm:ss");
    EXPECT_EQ(dateseparator(), '/');
    // Without an AM/PM mark in the format, Qt's h counts to 23, so 2 p.m. reads 14.
    EXPECT_EQ(datetimetext(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7))), "3/9/2024 14:05:07");
    // The caption keeps day, month, year in two, two and four digits whatever the order of the
    // format; only the separator is taken from it.
    EXPECT_EQ(captiondate(QDate(2024, 3, 9)), "09/03/2024");

    setdateformats("yyyy-MM-dd", "HH:mm:ss");
    EXPECT_EQ(dateseparator(), '-');
    EXPECT_EQ(captiondate(QDate(2024, 3, 9)), "09-03-2024");
}

TEST_F(DateTime, ATwoDigitYearIsWrittenInFourDigits) {
    struct Case {
        const char* format;
        const char* text;
    };
    // In a Qt format a doubled quote inside quoted text stands for one apostrophe, so a scan for
    // yy must step over it without leaving the quotes.
    const Case cases[] = {
        {"dd.MM.yy", "09.03.2024"},
        {"d.M.yy", "9.3.2024"},
        {"yy-MM-dd", "2024-03-09"},
        {"dd.MM.yyyy", "09.03.2024"},
        {"dd.MM.yy' р.'", "09.03.2024 р."},
        {"'yy:'dd.MM.yy", "yy:09.03.2024"}, // quoted text is left alone
        {"dd.MM.yy 'it''s'", "09.03.2024 it's"},
    };
    for (const Case& c : cases) {
        setdateformats(QString::fromUtf8(c.format), "HH:mm:ss");
        // Midnight keeps the time out of the text, so only the date format is compared.
        EXPECT_EQ(datetimetext(QDateTime(QDate(2024, 3, 9), QTime(0, 0))),
                  QString::fromUtf8(c.text))
            << c.format;
    }
    // A year before 1000 keeps its four places.
    setdateformats("dd.MM.yy", "HH:mm:ss");
    EXPECT_EQ(datetimetext(QDateTime(QDate(999, 1, 2), QTime(0, 0))), "02.01.0999");
    // Only the date text changes: the format itself stays the user's.
    EXPECT_EQ(shortdateformat(), "dd.MM.yy");
    EXPECT_EQ(dateseparator(), '.');
}

TEST_F(DateTime, SystemFormatsCarryNoTimeZone) {
    setdateformats({}, {});
    EXPECT_FALSE(shortdateformat().isEmpty());
    const QString time = longtimeformat();
    EXPECT_FALSE(time.isEmpty());
    // In a Qt time format t is the time zone; cutting it from the end must take the space before
    // it too.
    EXPECT_FALSE(time.contains('t')) << time.toStdString();
    EXPECT_FALSE(time.endsWith(' '));
}

TEST_F(DateTime, NowCanBeFixed) {
    const QDateTime fixed(QDate(2020, 1, 2), QTime(3, 4, 5));
    setnow(fixed);
    EXPECT_EQ(now(), fixed);
    setnow({});
    EXPECT_NE(now(), fixed);
}

TEST_F(DateTime, FileStampAndSize) {
    TempDir t;
    t.write("Doc.txt", "12345");
    t.mkdir("dir");
    const QDateTime when(QDate(2003, 4, 5), QTime(6, 7, 8));
    {
        QFile f(t.path("Doc.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The extra 250 ms must be missing from the stamp, which is compared with the whole second
        // below.
        ASSERT_TRUE(f.setFileTime(when.addMSecs(250), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(filestamp(t.path("Doc.txt")), when);
    EXPECT_EQ(filestamp(t.path("DOC.TXT")), when); // found without regard to case
    EXPECT_EQ(filebytes(t.path("Doc.txt")), 5);

    EXPECT_EQ(filebytes(t.path("missing")), -1);
    EXPECT_EQ(filebytes(t.path("dir")), -1);
    // A directory is treated like a missing file: it has no size and no stamp.
    for (const char* missing : {"missing", "dir"}) {
        try {
            filestamp(t.path(missing));
            FAIL() << "no error for " << missing;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "Invalid argument to date encode");
        }
    }
}
