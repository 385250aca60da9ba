// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
// Selecting and clicking in the main tree: what the status bar shows.
#include "app/enduserfm.h"
#include "platform/datetime.h"
#include "storage/filestamp.h"
#include "support/appfixture.h"
#include "support/files.h"
#include "support/opener.h"
#include "widgets/statusbar.h"
#include "widgets/treeview.h"

#include <QLineEdit>
#include <QTest>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using widgets::BoxKind;

// Sends mouse clicks and keys to the main window's tree and reads back the three panels of the
// status bar: cabinet, folder, and a file count or a document's date. Mouse events go to the
// tree's viewport and keys to the tree itself; the window's handlers then fill the panels. Panels
// keep what a step does not write, so the steps of a table depend on their order. The tests of
// opening a document put a RecordingOpener in place first and read its record afterwards, since
// the opening happens outside the window.
class Navigation : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        // One document has a time of day and the other is exactly at midnight, to bring out both
        // forms of the date in panel 2.
        setmtime(dir.path("cab1/F1/a.txt"), QDateTime(QDate(1999, 11, 5), QTime(14, 2, 36)));
        setmtime(dir.path("cab2/G1/c.txt"), QDateTime(QDate(2020, 1, 2), QTime(0, 0, 0)));
        start();
        // click() aims at the rectangle of a node's row, and a node under a collapsed parent has
        // none.
        tree()->setexpanded(s::cabinet1, true);
        tree()->setexpanded(s::folderF1, true);
        tree()->setexpanded(s::cabinet2, true);
        tree()->setexpanded(s::folderG1, true);
    }
    widgets::TTreeView* tree() { return Form1->TreeView1; }
    QStringList panels() const {
        return {Form1->StatusBar1->text(0), Form1->StatusBar1->text(1), Form1->StatusBar1->text(2)};
    }
    // A left click on a node, as the user makes it.
    void click(int node) {
        // An item view takes its mouse events on the viewport, and visualRect gives coordinates in
        // it.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                          tree()->visualRect(tree()->modelindex(node)).center());
    }
};

TEST_F(Navigation, StatusBarFollowsSelectionsAndClicks) {
    struct Step {
        const char* what;
        std::function<void(Navigation*)> act;
        QStringList panels;
    };
    const QString rest = QStringLiteral("Дата створення");
    // A cabinet writes panel 0 and empties panel 2, a folder writes all three, and a document
    // writes panel 2 alone. So after cabinet 2 and then a document of cabinet 1, panel 0 still
    // names cabinet 2.
    const std::vector<Step> steps = {
        {"click cabinet 1",
         [](Navigation* t) { t->click(s::cabinet1); },
         {"Бухгалтерія", "ПАПКА", ""}},
        {"click folder F1",
         [](Navigation* t) { t->click(s::folderF1); },
         {"Бухгалтерія", "Звіти", "2"}},
        {"click cabinet 2 keeps the folder",
         [](Navigation* t) { t->click(s::cabinet2); },
         {"Кадри", "Звіти", ""}},
        {"click a document of another folder",
         [](Navigation* t) { t->click(s::docA); },
         {"Кадри", "Звіти", "05.11.1999 14:02:36"}},
        {"document at midnight shows the date only",
         [](Navigation* t) { t->click(s::docC); },
         {"Кадри", "Звіти", "02.01.2020"}},
        {"keyboard move fills panel 2 as a click would",
         [](Navigation* t) { QTest::keyClick(t->tree(), Qt::Key_Up); },
         {"Кадри", "Заяви", "1"}},
        {"click on empty space clicks the selected folder",
         [](Navigation* t) {
             // A point just above the bottom edge lies below the last row, so the click hits no
             // node and the selection stays on the folder.
             QTest::mouseClick(t->tree()->viewport(), Qt::LeftButton, {},
                               QPoint(5, t->tree()->viewport()->height() - 3));
         },
         {"Кадри", "Заяви", "1"}},
        {"empty folder counts 0",
         [](Navigation* t) { t->click(s::folderF2); },
         {"Бухгалтерія", "Накази", "0"}},
    };
    for (const auto& step : steps) {
        step.act(this);
        EXPECT_EQ(panels(), step.panels) << step.what;
    }
    EXPECT_EQ(boxes->shown().size(), 0u);
}

TEST_F(Navigation, KeyboardMovesAndFindStepsFillPanel2WithoutRegistering) {
    click(s::docA);
    // Written after the tree was loaded, so the file is on disk but has no node. The folder's
    // count becomes 3 while DOC.INI and the tree must stay as they were.
    dir.write("cab1/F1/arrived.txt", "new"); // not registered yet
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    struct Step {
        const char* what;
        std::function<void(Navigation*)> act;
        QStringList panels;
    };
    const std::vector<Step> steps = {
        {"up to the folder: its files counted, the arrival too",
         [](Navigation* t) { QTest::keyClick(t->tree(), Qt::Key_Up); },
         {"Бухгалтерія", "Звіти", "3"}},
        {"up to the cabinet: empty",
         [](Navigation* t) { QTest::keyClick(t->tree(), Qt::Key_Up); },
         {"Бухгалтерія", "Звіти", ""}},
        {"End: a document's date",
         [](Navigation* t) { QTest::keyClick(t->tree(), Qt::Key_End); },
         {"Бухгалтерія", "Звіти", "02.01.2020"}},
        {"a find step: as a keyboard move",
         [](Navigation*) {
             // The End key left the selection on the last node, so the find step has to come to a
             // document above it.
             Form1->FindEdit1->show();
             Form1->FindEdit1->setText(QStringLiteral("Річний"));
             Form1->findstep(platform::FindFrom::Here);
         },
         {"Бухгалтерія", "Звіти", "05.11.1999 14:02:36"}},
    };
    for (const auto& step : steps) {
        step.act(this);
        EXPECT_EQ(panels(), step.panels) << step.what;
    }
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini); // nothing registered
    // Two cabinets, three folders and three documents; the arrival has not been added.
    EXPECT_EQ(tree()->count(), 8);

    // A file gone: a keyboard move leaves panel 2 empty, with no box.
    QFile::remove(dir.path("cab1/F1/b.txt"));
    // Starts one row above the document whose file is gone, so that the Down key lands on it.
    tree()->select(s::docA);
    QTest::keyClick(tree(), Qt::Key_Down);
    EXPECT_EQ(tree()->selected(), s::docB);
    EXPECT_EQ(Form1->StatusBar1->text(2), QString());
    EXPECT_EQ(boxes->shown().size(), 0u);
}

TEST_F(Navigation, CountLeavesOutDocIniHiddenFilesAndSubdirectories) {
    dir.write("cab1/F1/.hidden", "h");
    dir.mkdir("cab1/F1/sub");
    dir.write("cab1/F1/sub/inner.txt", "i");
    dir.write("cab2/G1/.DOC.INI.tmp-1-1", "temporary");
    click(s::folderF1);
    EXPECT_EQ(Form1->StatusBar1->text(2), QStringLiteral("2"));
    click(s::folderG1);
    EXPECT_EQ(Form1->StatusBar1->text(2), QStringLiteral("1"));
    dir.write("cab1/F2/x1", "1");
    dir.write("cab1/F2/x2", "2");
    // Three descriptions for two files: the count of 2 shows that files on disk are counted, not
    // entries of DOC.INI.
    catalog.descriptions("cab1/F2/DOC.INI", {{"x1", "X1"}, {"x2", "X2"}, {"x3", "gone"}});
    click(s::folderF2);
    EXPECT_EQ(Form1->StatusBar1->text(2), QStringLiteral("2"));
}

TEST_F(Navigation, MissingFolderDirectoryIsAnErrorAndKeepsPanel2) {
    // Empties panel 2 beforehand, so the empty text at the end is the one left from here.
    click(s::cabinet1);
    QDir(dir.path("cab1/F2")).removeRecursively();
    boxes->expect(BoxKind::Error, "File not found.");
    click(s::folderF2);
    // Panel 1 already names the folder: its name is written even though the count fails.
    EXPECT_EQ(panels(), QStringList({"Бухгалтерія", "Накази", ""}));
    EXPECT_FALSE(dir.exists("cab1/F2/DOC.INI"));
}

TEST_F(Navigation, MissingDocumentFileIsADateError) {
    // Puts the count 2 into panel 2. The failed date must leave it there, which the last check
    // relies on.
    click(s::folderF1);
    QFile::remove(dir.path("cab1/F1/b.txt"));
    boxes->expect(BoxKind::Error, "Invalid argument to date encode.");
    // The tree was loaded before the file went: the node is still there.
    click(s::docB);
    EXPECT_EQ(Form1->StatusBar1->text(2), QStringLiteral("2"));
}

TEST_F(Navigation, DoubleClickExpandsAFolderAndOpensNothingForIt) {
    // SetUp expanded the folder, so it is collapsed first; otherwise the double click would have
    // nothing to expand.
    tree()->setexpanded(s::folderF1, false);
    const QPoint at = tree()->visualRect(tree()->modelindex(s::folderF1)).center();
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(tree()->isexpanded(s::folderF1));
    EXPECT_EQ(tree()->selected(), s::folderF1);
    // The first click of the pair ran the folder click.
    EXPECT_EQ(Form1->StatusBar1->text(2), QStringLiteral("2"));
}

TEST_F(Navigation, DoubleClickOpensTheDocumentInItsFolder) {
    if (!RecordingOpener::available())
        GTEST_SKIP() << "xdg-open is not installed (Debian package xdg-utils)";
    RecordingOpener opener;
    // Writing the file gives it a new time, so the expected date below is computed from the file
    // instead of being spelled out.
    dir.write("cab1/F1/b.txt", "a document\n");
    const QPoint at = tree()->visualRect(tree()->modelindex(s::docB)).center();
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, at);
    // The first click of the pair showed the date.
    EXPECT_EQ(Form1->StatusBar1->text(2),
              platform::datetimetext(platform::filestamp(pathlist[s::docB])));
    const QStringList got = opener.waitforrecord();
    // The record holds the document's path and then its folder; the size must be right before the
    // entries are read.
    ASSERT_EQ(got.size(), 2) << got.join(" | ").toStdString();
    EXPECT_EQ(got[0], dir.path("cab1/F1/b.txt"));
    EXPECT_EQ(got[1], RecordingOpener::canonical(dir.path("cab1/F1")));
}

TEST_F(Navigation, DoubleClickOnAFolderOrCabinetOpensNothing) {
    if (!RecordingOpener::available())
        GTEST_SKIP() << "xdg-open is not installed (Debian package xdg-utils)";
    RecordingOpener opener;
    for (int node : {s::cabinet1, s::folderF1}) {
        tree()->select(node);
        Form1->TreeView1DblClick();
    }
    // Runs the handler with no node selected at all.
    tree()->select(-1);
    Form1->TreeView1DblClick();
    // A document opened after them is the first thing the handler sees.
    dir.write("cab1/F1/a.txt", "a document\n");
    tree()->select(s::docA);
    Form1->TreeView1DblClick();
    const QStringList got = opener.waitforrecord();
    // Two entries are the record of one opening, and its path must be that of the document, not of
    // a folder or cabinet.
    ASSERT_EQ(got.size(), 2) << got.join(" | ").toStdString();
    EXPECT_EQ(got[0], dir.path("cab1/F1/a.txt"));
}

} // namespace
