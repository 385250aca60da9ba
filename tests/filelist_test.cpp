// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/errors.h"
#include "storage/filelist.h"
#include "storage/paths.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::TempDir;

TEST(FileList, ListsOrdinaryVisibleFilesOnly) {
    TempDir t;
    t.write("f/DOC.INI", "x");
    t.write("f/report.doc", "x");
    t.write("f/.hidden", "x");
    t.write("f/.DOC.INI.tmp-1-1", "x"); // an interrupted atomic write
    t.mkdir("f/subdir");
    t.write("f/subdir/inner.txt", "x");
    ASSERT_TRUE(QFile::link(t.path("f/report.doc"), t.path("f/link.doc")));
    ASSERT_TRUE(QFile::link(t.path("f/subdir"), t.path("f/linkdir")));
    QFile::setPermissions(t.path("f/report.doc"), QFile::ReadOwner); // read-only files are listed

    EXPECT_EQ(listfiles(t.path("f/")), QStringList({"DOC.INI", "link.doc", "report.doc"}));
}

TEST(FileList, SortsWithoutRegardToCase) {
    // One script per directory: whether Latin or Cyrillic comes first is the
    // locale's choice (Ukrainian puts Cyrillic first). The letters are ones
    // that the C locale (code order) and the Ukrainian one order alike; Ґ, Є,
    // І and Ї come after Я in the C locale only. Names equal but for case
    // ("A"/"a") are ordered by code, so the order never varies.
    struct Case {
        QStringList names, expected;
    };
    const Case cases[] = {
        {{"b.txt", "a.txt", "A.txt", "C2.txt", "c10.txt", "DOC.INI", "aB.txt"},
         {"A.txt", "a.txt", "aB.txt", "b.txt", "c10.txt", "C2.txt", "DOC.INI"}},
        {{"Звіт.doc", "а.txt", "Б.txt", "А.txt", "г.txt", "Ярлик.doc", "аб.txt"},
         {"А.txt", "а.txt", "аб.txt", "Б.txt", "г.txt", "Звіт.doc", "Ярлик.doc"}},
    };
    for (const Case& c : cases) {
        TempDir t;
        for (const QString& n : c.names)
            t.write("d/" + n, "x");
        EXPECT_EQ(listfiles(t.path("d/")), c.expected);
    }
}

TEST(FileList, MissingDirectoryIsFileNotFound) {
    TempDir t;
    try {
        listfiles(t.path("none/"));
        FAIL() << "no error";
    } catch (const IOError& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_EQ(e.message(), "File not found");
    }
}

TEST(FileList, BoxRereadsOnUpdateAndKeepsItsStateOnFailure) {
    TempDir t;
    t.write("f/one", "x");
    TFileListBox box;
    box.SetDirectory(t.path("f/"));
    EXPECT_EQ(box.Items(), QStringList({"one"}));

    t.write("f/Two", "x");
    box.Update();
    EXPECT_EQ(box.Items(), QStringList({"one", "Two"}));
    EXPECT_EQ(box.Count(), 2);

    EXPECT_THROW(box.SetDirectory(t.path("gone/")), IOError);
    EXPECT_EQ(box.Directory(), t.path("f/"));
    EXPECT_EQ(box.Count(), 2);
}

TEST(FileList, CatalogPathsWithBackslashesAndAnotherCase) {
    TempDir t;
    t.write("Cab/Folder/doc.ini", "x");
    setprogramdir(t.path());
    EXPECT_EQ(listfiles("CAB\\folder\\"), QStringList({"doc.ini"}));
    setprogramdir({});
}
