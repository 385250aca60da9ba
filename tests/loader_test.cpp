// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
#include "app/enduserfm.h"
#include "catalog/catalogcache.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/paths.h"
#include "support/appfixture.h"
#include "support/boxes.h"
#include "support/failingfileops.h"
#include "support/tempdir.h"
#include "widgets/treeview.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using testing_support::CatalogBuilder;
using testing_support::TempDir;

// Builds small catalogs in a temporary directory, loads them through catalog::CatalogCache and
// compares the tree, flattened to one text line per node, with the expected lines. A load fills
// two parallel results, a TreeData and a PathIndex, in which one index stands for the same node.
// The nodes come from bookcase.ini for the cabinets, FOLDER.INI for a cabinet's folders and
// DOC.INI for a folder's documents. The last test starts the whole window instead, to see how a
// file that cannot be loaded reaches the user and where the tree then ends.
class Loader : public ::testing::Test {
  protected:
    void SetUp() override { platform::setprogramdir(dir.path()); }

    // Loads and returns "level|text|image|selectedimage|path" per node.
    QStringList load() {
        // The cache object is new in each call, so a test may change the files and call load()
        // again.
        platform::TreeData tree;
        catalog::PathIndex paths;
        catalog::CatalogCache().load(dir.path(), tree, paths);
        // The loop below reads both results with one index, which holds only while they are
        // equally long.
        EXPECT_EQ(tree.size(), paths.size());
        QStringList lines;
        for (int i = 0; i < tree.size(); ++i) {
            const auto& n = tree[i];
            QString path = paths[i];
            // The temporary directory's name is unknown beforehand, so "~/" stands in for it,
            // final separator included. Relative paths and the default text pass through
            // unchanged.
            path.replace(dir.path(), QStringLiteral("~/"));
            lines << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(n.level)
                         .arg(tree.text(i))
                         .arg(n.image)
                         .arg(n.selectedimage)
                         .arg(path);
        }
        return lines;
    }

    // Declared before the builder, which is constructed from it: members are initialised in the
    // order of declaration.
    TempDir dir;
    CatalogBuilder catalog{dir};
};

// A node is followed by its whole subtree before its next sibling: F1, its two documents, then F2.
// The image pairs tell the kinds apart: 0 and 9 for a cabinet, 1 and 1 for a folder, 3 and 4 for a
// document.
TEST_F(Loader, StandardCatalogInPreOrderWithParallelPaths) {
    catalog.standard();
    const QStringList expected = {
        QStringLiteral("0|Бухгалтерія|0|9|~/cab1/"),
        QStringLiteral("1|Звіти|1|1|~/cab1/F1/"),
        QStringLiteral("2|Річний звіт|3|4|~/cab1/F1/a.txt"),
        QStringLiteral("2|Баланс|3|4|~/cab1/F1/b.txt"),
        QStringLiteral("1|Накази|1|1|~/cab1/F2/"),
        QStringLiteral("0|Кадри|0|9|~/cab2/"),
        QStringLiteral("1|Заяви|1|1|~/cab2/G1/"),
        QStringLiteral("2|Заява на відпустку|3|4|~/cab2/G1/c.txt"),
    };
    EXPECT_EQ(load(), expected);
}

// A parent is an index into the same tree, and -1 marks a cabinet. The document at 7 has the
// folder at 6 as parent, which has the cabinet at 5.
TEST_F(Loader, ParentsAndLevels) {
    catalog.standard();
    platform::TreeData tree;
    catalog::PathIndex paths;
    catalog::CatalogCache().load(dir.path(), tree, paths);
    // One entry per node of the standard catalog; the loop runs to tree.size(), so a node added
    // there needs an entry here.
    const int parents[] = {-1, 0, 1, 1, 0, -1, 5, 6};
    for (int i = 0; i < tree.size(); ++i)
        EXPECT_EQ(tree[i].parent, parents[i]) << i;
}

TEST_F(Loader, PathsKeepTheirDirectoryAndNameSplit) {
    catalog.standard();
    platform::TreeData tree;
    catalog::PathIndex paths;
    catalog::CatalogCache().load(dir.path(), tree, paths);
    // Cabinets and folders are whole directories; a document is its folder
    // directory and its file name.
    EXPECT_EQ(paths.directory(0), dir.path() + "cab1/");
    EXPECT_EQ(paths.name(0), QString());
    EXPECT_EQ(paths.directory(1), dir.path() + "cab1/F1/");
    EXPECT_EQ(paths.name(1), QString());
    EXPECT_EQ(paths.directory(2), dir.path() + "cab1/F1/");
    EXPECT_EQ(paths.name(2), QStringLiteral("a.txt"));
    // The directory part keeps its final slash, so plain joining gives the full path back.
    EXPECT_EQ(paths.directory(2) + paths.name(2), paths.at(2));
    // The first index past the end and a negative one must throw, not give an empty name, which is
    // the valid answer for a cabinet or folder.
    EXPECT_THROW(paths.name(paths.size()), platform::Error);
    EXPECT_THROW(paths.directory(-1), platform::Error);
}

TEST_F(Loader, MissingFilesAndKeysGiveDefaults) {
    // No bookcase.ini at all: nothing.
    EXPECT_TRUE(load().isEmpty());

    // Section [1] lacks both keys and still gets a node with the default texts, while the empty
    // Description of [2] stays empty.
    dir.writetext("bookcase.ini", "[1]\n[2]\nDescription=\nPath=" + dir.path() +
                                      "c/\n[3]\nDescription=Без слеша\nPath=" + dir.path() + "c\n");
    // F has a directory without DOC.INI, E a DOC.INI without sections: both end as folders without
    // children.
    dir.writetext("c/FOLDER.INI", "[F]\n[E]\nDescription=\n");
    dir.mkdir("c/F");
    dir.writetext("c/E/DOC.INI", "; no sections\n");
    const QStringList expected = {
        QStringLiteral("0|----?\?\?-----|0|9|----?\?\?-----"),
        QStringLiteral("0||0|9|~/c/"), // present but empty: not the default
        QStringLiteral("1|-?-|1|1|~/c/F/"),
        QStringLiteral("1||1|1|~/c/E/"),
        // Path without its final separator: "…/cFOLDER.INI" does not exist.
        QStringLiteral("0|Без слеша|0|9|~/c"),
    };
    EXPECT_EQ(load(), expected);
}

// The cabinet's path stays in the node as written and the folder is added with a slash, hence the
// mixed cabs\Arch\X1/.
TEST_F(Loader, RelativeWindowsPathsAndCaseInsensitiveFileNames) {
    // A catalog copied from Windows: backslashes, relative to the program, other letter case.
    dir.writetext("bookcase.ini", "[1]\nDescription=Архів\nPath=cabs\\Arch\\\n");
    dir.writetext("cabs/Arch/folder.ini", "[X1]\nDescription=Листи\n");
    dir.writetext("cabs/Arch/X1/Doc.Ini", "[l.txt]\nDescription=Лист\n");
    const QStringList expected = {
        QStringLiteral("0|Архів|0|9|cabs\\Arch\\"),
        QStringLiteral("1|Листи|1|1|cabs\\Arch\\X1/"),
        QStringLiteral("2|Лист|3|4|cabs\\Arch\\X1/l.txt"),
    };
    EXPECT_EQ(load(), expected);
}

// A section name becomes part of a path, so "..", ".", an empty name or one with a separator of
// either kind gives no node; [ok] and [d.txt] stay.
TEST_F(Loader, SectionsThatAreNotPlainNamesAreLeftOut) {
    dir.writetext("bookcase.ini", "[1]\nDescription=Шафа\nPath=" + dir.path() + "c/\n");
    dir.writetext("c/FOLDER.INI",
                  "[..]\nDescription=up\n[.]\nDescription=here\n[../x]\nDescription=out\n"
                  "[a\\b]\nDescription=back\n[]\nDescription=empty\n[ok]\nDescription=Добра\n");
    const QByteArray before = dir.read("c/FOLDER.INI");
    dir.writetext("c/ok/DOC.INI",
                  "[../../bookcase.ini]\nDescription=escape\n[d.txt]\nDescription=Документ\n");
    const QStringList expected = {
        QStringLiteral("0|Шафа|0|9|~/c/"),
        QStringLiteral("1|Добра|1|1|~/c/ok/"),
        QStringLiteral("2|Документ|3|4|~/c/ok/d.txt"),
    };
    EXPECT_EQ(load(), expected);
    // The odd sections are skipped in the tree only; the file keeps its bytes.
    EXPECT_EQ(dir.read("c/FOLDER.INI"), before);
}

// Each cabinet gets its own copy of the folder nodes, so two nodes may carry the same path and a
// path alone does not identify a node.
TEST_F(Loader, TwoCabinetsWithOnePathShowTheSameFolders) {
    dir.writetext("bookcase.ini", "[1]\nDescription=A\nPath=" + dir.path() +
                                      "c/\n[2]\nDescription=B\nPath=" + dir.path() + "c/\n");
    dir.writetext("c/FOLDER.INI", "[F]\nDescription=Папка\n");
    const QStringList expected = {
        QStringLiteral("0|A|0|9|~/c/"),
        QStringLiteral("1|Папка|1|1|~/c/F/"),
        QStringLiteral("0|B|0|9|~/c/"),
        QStringLiteral("1|Папка|1|1|~/c/F/"),
    };
    EXPECT_EQ(load(), expected);
}

TEST_F(Loader, EachCatalogFileIsReadOnceAndNothingIsWrittenOrLocked) {
    catalog.standard();
    // Installed after the catalog is built, so the builder's own file operations are not counted.
    platform::ScopedFailingFileOps counting; // no failures: it only counts
    load();
    using Op = platform::FailingFileOps::Op;
    // bookcase.ini, two FOLDER.INI, two DOC.INI, each opened once and read.
    // F2 has none: the one open finds nothing, its directory is listed once
    // for a twin spelled in another case, and nothing is read.
    EXPECT_EQ(counting->calls(Op::ReadWithInfo), 5 + 1);
    EXPECT_EQ(counting->calls(Op::ReadAll), 0);
    EXPECT_EQ(counting->calls(Op::ListDir), 1);
    for (Op op : {Op::WriteNew, Op::RenameReplace, Op::RenameNoReplace, Op::CopyNoReplace,
                  Op::RemoveFile, Op::MakeDir, Op::RemoveDir, Op::LockDir})
        EXPECT_EQ(counting->calls(op), 0) << int(op);
}

// F2 has no DOC.INI, and loading must not create an empty one there.
TEST_F(Loader, ReadingWritesNothing) {
    catalog.standard();
    const QStringList before =
        dir.entries("cab1") + dir.entries("cab1/F1") + dir.entries("cab1/F2");
    load();
    EXPECT_EQ(dir.entries("cab1") + dir.entries("cab1/F1") + dir.entries("cab1/F2"), before);
    EXPECT_FALSE(dir.exists("cab1/F2/DOC.INI"));
}

// The test needs the window, the scripted boxes and the filled path list, which Loader does not
// set up.
class LoaderWindow : public testing_support::AppFixture {};

TEST_F(LoaderWindow, ADocIniTooLargeToReadIsShownOnceAndTheTreeEndsAtItsFolder) {
    catalog.standard();
    QFile huge(dir.path("cab1/F1/DOC.INI"));
    // One byte over the limit is enough to have the file refused.
    ASSERT_TRUE(huge.resize(platform::maxreadsize + 1)); // sparse: costs no disk
    // The default error box, once; any other box fails the test.
    boxes->expect(widgets::BoxKind::Error, "Файл каталогу завеликий для читання (понад 1 ГіБ): " +
                                               dir.path("cab1/F1/DOC.INI") + ".");
    start();
    EXPECT_EQ(boxes->pending(), 0);
    // Nodes added before the failure stay; F2 and the second cabinet, which come later in the
    // order, are missing.
    EXPECT_EQ(treelines(), QStringList({"0|Бухгалтерія", "1|Звіти"}));
    // Even after a load cut short, the view and the path list must match in length, since a row is
    // looked up in the list by its index.
    EXPECT_EQ(Form1->TreeView1->count(), pathlist.size());
}

} // namespace
