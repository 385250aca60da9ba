// SPDX-License-Identifier: GPL-3.0-or-later
// The rules for files that arrive in a folder directory by other means.
#include "catalog/arrivals.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// Checks which file names can serve as section names, what description a new file gets, and which
// files of a listing count as new. The disk tests fix the clock and one file's modification time,
// so that the description can be compared as exact text.
TEST(Arrivals, WhichNamesASectionCanHold) {
    // Blanks matter only at the ends: "a b" fits, " lead.txt" does not. A line break would split
    // the section header over two lines.
    const struct {
        QString name;
        bool fits;
    } cases[] = {
        {"report.doc", true},  {QStringLiteral("Звіт за квітень.xls"), true},
        {"a b", true},         {QStringLiteral("日本.txt"), false}, // no cp1251 form
        {"a]b.txt", false},                                         // would end the section name
        {"a\rb", false},       {"a\nb", false},
        {" lead.txt", false}, // the reader trims blanks
        {"trail.txt ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog::fitsinsection(c.name), c.fits) << c.name.toStdString();
}

class ArrivalsOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setnow(QDateTime(QDate(1999, 11, 6), QTime(9, 15, 20)));
        dir.write("X/report.doc", "x");
        // Comes after the write, which stamps the file with the real time.
        setmtime(dir.path("X/report.doc"), QDateTime(QDate(1999, 11, 5), QTime(14, 2, 36)));
    }
    // The fixed clock is not part of the fixture object, so it has to be reset for the tests that
    // run later.
    void TearDown() override { platform::setnow({}); }
    TempDir dir;
};

TEST_F(ArrivalsOnDisk, TheDescriptionTellsWhenTheFileWasWrittenAndWhenItArrived) {
    EXPECT_EQ(
        catalog::arrivaldescription(dir.path("X/report.doc")),
        QStringLiteral("НОВИЙ ДОКУМЕНТ cтвор.-05.11.1999 14:02:36 пост. 06.11.1999 09:15:20"));
    EXPECT_THROW(catalog::arrivaldescription(dir.path("X/gone.doc")), platform::Error);
}

TEST_F(ArrivalsOnDisk, NewAreTheFilesNoSectionNamesWithoutRegardToCase) {
    for (const char* name : {"a.doc", "B.DOC", "c.doc", "C.DOC", "doc.ini", "D]ok"})
        dir.write(QStringLiteral("X/") + name, "x");
    const QStringList files = {"a.doc", "B.DOC", "c.doc", "C.DOC", "D]ok", "doc.ini", "report.doc"};
    // a.doc and B.DOC match the sections A.doc and b.doc, doc.ini is passed over, and D]ok goes to
    // unfit. The section gone.doc has no file and adds nothing.
    const catalog::Arrivals found =
        catalog::findarrivals(dir.path("X/"), files, {"A.doc", "b.doc", "gone.doc"});
    QStringList names;
    for (const platform::IniEntry& e : found.entries) {
        names << e.section;
        EXPECT_EQ(e.key, "Description");
        // Compares with the function itself; its wording is checked in the test above.
        EXPECT_EQ(e.value, catalog::arrivaldescription(dir.path("X/") + e.section));
    }
    // Twins in case arrive once, as the first spelling listed.
    EXPECT_EQ(names, QStringList({"c.doc", "report.doc"}));
    EXPECT_EQ(found.unfit, QStringList({"D]ok"}));

    const catalog::Arrivals none = catalog::findarrivals(dir.path("X/"), {"DOC.INI"}, {});
    EXPECT_TRUE(none.entries.isEmpty() && none.unfit.isEmpty());
}

} // namespace
