// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/paths.h"
#include "support/failingfileops.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::TempDir;

// Checks how catalog paths are split, how the program directory is chosen, and how a path written
// with either separator and in another letter case becomes the real path on disk. The splitting
// and program directory tests work on strings and settings alone; the DiskPath fixture builds a
// temporary tree and makes it the program directory. That directory is state shared by the whole
// process, so each test that changes it puts the default back. The last test swaps in a counting,
// failing file layer to see which lookups are made.
TEST(Paths, DirPartAndNamePartSplitAtTheLastSeparator) {
    struct Case {
        QString path, dir, name;
    };
    const Case cases[] = {
        {"C:\\Docs\\a.txt", "C:\\Docs\\", "a.txt"},
        {"/cab/fold/", "/cab/fold/", ""}, // a folder directory is its own directory part
        {"/cab/fold/DOC.INI", "/cab/fold/", "DOC.INI"},
        {"cab\\fold/doc", "cab\\fold/", "doc"},
        {"cab/fold\\doc", "cab/fold\\", "doc"},
        {"name.ext", "", "name.ext"},
        {"", "", ""},
    };
    // In each row the two parts join back into the path: "cab\fold/doc" gives "cab\fold/" and
    // "doc".
    for (const Case& c : cases) {
        EXPECT_EQ(dirpart(c.path), c.dir) << c.path.toStdString();
        EXPECT_EQ(namepart(c.path), c.name) << c.path.toStdString();
    }
}

TEST(Paths, ProgramDirIsTheExecutablesDirectoryUnlessSet) {
    setprogramdir({});
    const QString real = programdir();
    // canonicalFilePath() resolves links and ends without a separator, hence the added "/".
    EXPECT_EQ(real, QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath() + "/");

    // A missing final "/" is added, and one already there is not doubled.
    setprogramdir("/some/where");
    EXPECT_EQ(programdir(), "/some/where/");
    setprogramdir("/other/");
    EXPECT_EQ(programdir(), "/other/");
    setprogramdir({});
    EXPECT_EQ(programdir(), real);
}

class DiskPath : public ::testing::Test {
  protected:
    // The names differing only in case under Twin need a case-sensitive file system; elsewhere the
    // second write would replace the first.
    void SetUp() override {
        t.write("Cab/Folder/doc.ini", "x");
        t.write("Cab/Folder/Лист.TXT", "x");
        t.write("Twin/Doc.ini", "x");
        t.write("Twin/DOC.INI", "x");
        t.mkdir("Шафа/Папка");
        setprogramdir(t.path());
    }
    void TearDown() override { setprogramdir({}); }
    TempDir t;
};

TEST_F(DiskPath, ResolvesCatalogPathsAgainstTheDisk) {
    struct Case {
        const char* what;
        QString path;     // relative paths are taken from the program directory
        QString expected; // below the temporary program directory
    };
    const QString root = t.path();
    // Twin/doc.INI matches both twins, and DOC.INI comes first because 'O' (0x4F) sorts before 'o'
    // (0x6F).
    const Case cases[] = {
        {"exact spelling", root + "Cab/Folder/doc.ini", "Cab/Folder/doc.ini"},
        {"backslashes", root + "Cab\\Folder\\doc.ini", "Cab/Folder/doc.ini"},
        {"relative", "Cab\\Folder\\doc.ini", "Cab/Folder/doc.ini"},
        {"every component in another case", "cAB\\FOLDER\\DOC.INI", "Cab/Folder/doc.ini"},
        {"Cyrillic in another case", "Cab/folder/лИСТ.txt", "Cab/Folder/Лист.TXT"},
        {"Cyrillic directories", "ШАФА\\папка\\", "Шафа/Папка/"},
        {"trailing separator kept", "cab\\folder\\", "Cab/Folder/"},
        {"a new file beside a twin reuses it", "Cab/Folder/DOC.INI", "Cab/Folder/doc.ini"},
        {"an existing spelling wins over its twin", "Twin/Doc.ini", "Twin/Doc.ini"},
        {"of two twins the first in plain order", "Twin/doc.INI", "Twin/DOC.INI"},
        {"missing file kept as given", "CAB/Folder/New.Ini", "Cab/Folder/New.Ini"},
        {"missing tail kept as given", "cab/Nothing/FOLDER/doc.ini", "Cab/Nothing/FOLDER/doc.ini"},
        {"missing directory, trailing separator", "cab/Nothing/", "Cab/Nothing/"},
        {"program directory itself", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diskpath(c.path), root + c.expected) << c.what;
}

TEST_F(DiskPath, AbsolutePathsOutsideTheProgramDirectory) {
    // The fixture has set a program directory, yet a leading separator of either kind keeps it out
    // of the result.
    EXPECT_EQ(diskpath("/"), "/");
    EXPECT_EQ(diskpath("\\"), "/");
    EXPECT_EQ(diskpath("/no/such/Place/"), "/no/such/Place/");
}

// The lookup asks the file layer, so a test can count and fail it: only a
// name that is not there as spelled makes it list the directory, and a
// directory it cannot list hides its twins as a missing one does.
TEST_F(DiskPath, TheCaseLookupGoesThroughTheFileLayer) {
    using Op = FailingFileOps::Op;
    const QString root = t.path();
    // The link's target does not exist, so a check that followed links would report the name as
    // missing.
    ASSERT_TRUE(QFile::link(root + "nowhere", root + "Cab/Folder/dangling"));
    ScopedFailingFileOps failing;
    EXPECT_EQ(diskpath("Cab/Folder/dangling"), root + "Cab/Folder/dangling");
    EXPECT_EQ(diskpath("Cab/Folder/doc.ini"), root + "Cab/Folder/doc.ini");
    EXPECT_EQ(failing->calls(Op::ListDir), 0); // a dangling link is there as spelled
    EXPECT_GT(failing->calls(Op::Exists), 0);

    EXPECT_EQ(diskpath("cab/folder/DOC.INI"), root + "Cab/Folder/doc.ini");
    // One listing for each misspelled component: cab, folder and DOC.INI.
    EXPECT_EQ(failing->calls(Op::ListDir), 3);

    // The program directory can still be listed, so cab becomes Cab; the rest stays as given.
    failing->fail(Op::ListDir, EACCES, root + "Cab/");
    EXPECT_EQ(diskpath("cab/folder/DOC.INI"), root + "Cab/folder/DOC.INI");
    // With no path given the failure also hits Doc.ini, so the listing decides and picks the first
    // twin.
    failing->fail(Op::Exists, EIO);
    EXPECT_EQ(diskpath("Twin/Doc.ini"), root + "Twin/DOC.INI"); // as if nothing were there
}
