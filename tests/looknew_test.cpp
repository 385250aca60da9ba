// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
// Registration of files that arrived in a folder directory by other means.
#include "app/enduserfm.h"
#include "platform/datetime.h"
#include "storage/fileops.h"
#include "storage/filestamp.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "widgets/dispatch.h"
#include "widgets/statusbar.h"
#include "widgets/treeview.h"

namespace {

using namespace testing_support;
using widgets::BoxKind;

// Clicks a folder in the tree and checks how files lying in its directory without a section in
// DOC.INI get one. A test fills c/X, calls start(), announces the boxes it expects and then calls
// clickfolder(). The click compares the directory with DOC.INI, writes the new sections, tells the
// user and rebuilds the tree, so the checks look at the file, the boxes, the tree and the status
// bar. The clock is fixed, which makes the registered descriptions predictable. This text is that
// of the box shown when new files were registered.
const QString arrived = QStringLiteral("В ПАПКУ ПОСТУПИЛИ НОВІ ДОКУМЕНТИ");

// One cabinet with one folder X whose directory the test fills.
class Arrivals : public AppFixture {
  public:
    // The base class comes first, since its directory and builder are used here. The application
    // is not started, so that a test can lay its files before the first load. The fixed time is
    // the one description() expects after "пост.".
    void SetUp() override {
        AppFixture::SetUp();
        catalog.bookcase({{QStringLiteral("Шафа"), dir.path("c/")}});
        catalog.descriptions("c/FOLDER.INI", {{"X", QStringLiteral("Папка")}});
        dir.mkdir("c/X");
        platform::setnow(QDateTime(QDate(1999, 11, 6), QTime(9, 15, 20)));
    }
    // Row 0 is the cabinet and row 1 its only folder, X.
    void clickfolder() {
        Form1->TreeView1->select(1);
        widgets::dispatch([] { Form1->TreeView1Click(); }); // as the tree runs it
    }
    QString docini() const { return dir.readtext("c/X/DOC.INI"); }
    // The first time is read from the file on disk, so a test need not set it, but the file must
    // exist when this is called.
    QString description(const QString& file) const {
        return QStringLiteral("НОВИЙ ДОКУМЕНТ cтвор.-%1 пост. 06.11.1999 09:15:20")
            .arg(platform::datetimetext(platform::filestamp(dir.path("c/X/") + file)));
    }
};

TEST_F(Arrivals, NothingToRegister) {
    struct Case {
        const char* what;
        std::function<void(Arrivals*)> lay;
    };
    // The lambdas capture nothing and get the fixture as an argument, because each is run later,
    // on a directory just emptied.
    const std::vector<Case> cases = {
        {"empty directory", [](Arrivals*) {}},
        {"only DOC.INI", [](Arrivals* t) { t->catalog.descriptions("c/X/DOC.INI", {}); }},
        {"doc.ini in lower case",
         [](Arrivals* t) {
             t->catalog.descriptions("c/X/doc.ini", {{"a.txt", "A"}});
         }},
        {"a name differing only in case",
         [](Arrivals* t) {
             // Two sections and two files, so the numbers agree as well. The Cyrillic pair needs
             // letter case to be ignored beyond ASCII.
             t->catalog.descriptions("c/X/DOC.INI",
                                     {{"a.txt", "A"}, {QStringLiteral("звіт.txt"), "Z"}});
             t->catalog.file("c/X/A.TXT");
             t->catalog.file(QStringLiteral("c/X/ЗВІТ.TXT"));
         }},
        {"hidden files and subdirectories",
         [](Arrivals* t) {
             t->catalog.file("c/X/.hidden");
             t->dir.mkdir("c/X/sub");
         }},
    };
    for (const auto& c : cases) {
        // All cases share one window, so the directory is emptied and made anew for each.
        QDir(dir.path("c/X")).removeRecursively();
        dir.mkdir("c/X");
        c.lay(this);
        const QStringList before = dir.entries("c/X");
        const QByteArray ini = dir.read("c/X/DOC.INI");
        // The first case starts the application; the later ones reload the tree, which otherwise
        // would still show the previous case's files.
        if (!started)
            start();
        else
            Form1->updatetree();
        // The open cabinet serves as a marker: a rebuild closes it and clears the selection, so
        // finding both unchanged after the click shows that none took place.
        Form1->TreeView1->setexpanded(0, true);
        clickfolder();
        EXPECT_EQ(dir.entries("c/X"), before) << c.what;
        EXPECT_EQ(dir.read("c/X/DOC.INI"), ini) << c.what;
        EXPECT_EQ(Form1->TreeView1->selected(), 1) << c.what << ": no rebuild";
        EXPECT_TRUE(Form1->TreeView1->isexpanded(0)) << c.what << ": no rebuild";
    }
    EXPECT_TRUE(boxes->shown().empty());
}

// More than one listed file, and the numbers of files and sections differ:
// the tree is shown afresh also when nothing was new, without a box.
TEST_F(Arrivals, NumbersThatDifferRebuildAlsoWhenNothingIsNew) {
    // Two sections against one file.
    catalog.descriptions("c/X/DOC.INI", {{"a.txt", "A"}, {"gone.txt", "G"}});
    catalog.file("c/X/a.txt");
    const QByteArray ini = dir.read("c/X/DOC.INI");
    start();
    Form1->TreeView1->setexpanded(0, true);
    clickfolder();
    EXPECT_EQ(dir.read("c/X/DOC.INI"), ini);
    EXPECT_EQ(Form1->TreeView1->selected(), -1) << "rebuilt";
    EXPECT_FALSE(Form1->TreeView1->isexpanded(0)) << "rebuilt";
    // The third panel counts the files in the directory, here 1, not the two sections.
    EXPECT_EQ(Form1->StatusBar1->text(2), QStringLiteral("1"));
    EXPECT_TRUE(boxes->shown().empty());
}

// A listed file gone before its time is read is no arrival: the others are
// registered, and the user is told which one went, never the date error.
TEST_F(Arrivals, AFileGoneBeforeItsTimeIsReadIsToldAndTheRestRegistered) {
    catalog.file("c/X/a.txt");
    catalog.file("c/X/b.txt");
    start();
    // Installed after start(), so only the click meets the failure.
    platform::ScopedFailingFileOps failing;
    // b.txt still appears in the listing, but asking for its time answers that it does not exist,
    // as if it had been deleted between the two steps.
    failing->fail(platform::FailingFileOps::Op::Stat, ENOENT, "c/X/b.txt");
    boxes->expect(BoxKind::Warning, arrived);
    boxes->expect(
        BoxKind::Warning,
        QStringLiteral("НЕ ЗАРЕЄСТРОВАНО ФАЙЛИ, ЯКИХ ТИМ ЧАСОМ НЕ СТАЛО В ПАПЦІ:\nb.txt"));
    clickfolder();
    // description() reads the time of a.txt while the failure is still installed; that works
    // because the failure is tied to b.txt.
    EXPECT_EQ(docini(), "[a.txt]\r\nDescription=" + description("a.txt") + "\r\n");
}

TEST_F(Arrivals, OneNewFileWithoutDocIniIsRegisteredAndShown) {
    catalog.file("c/X/report.doc");
    // With a known file time the whole description can be written out below, so this test checks
    // the format itself and not just agreement with description().
    setmtime(dir.path("c/X/report.doc"), QDateTime(QDate(1999, 11, 5), QTime(14, 2, 36)));
    start();
    boxes->expect(BoxKind::Warning, arrived);
    clickfolder();
    EXPECT_EQ(docini(),
              QStringLiteral(
                  "[report.doc]\r\nDescription=НОВИЙ ДОКУМЕНТ cтвор.-05.11.1999 14:02:36 пост. "
                  "06.11.1999 09:15:20\r\n"));
    // Rebuilt at once: the document shows, nothing is selected, the panels rest.
    EXPECT_EQ(
        treelines(),
        QStringList({"0|Шафа", "1|Папка",
                     "2|НОВИЙ ДОКУМЕНТ cтвор.-05.11.1999 14:02:36 пост. 06.11.1999 09:15:20"}));
    EXPECT_EQ(pathlist.last(), dir.path("c/X/report.doc"));
    // The rebuild drops the selection, yet the panels go on naming the cabinet and folder that
    // were clicked, in capitals.
    EXPECT_EQ(Form1->TreeView1->selected(), -1);
    EXPECT_EQ(Form1->StatusBar1->text(0), QStringLiteral("ШАФА"));
    EXPECT_EQ(Form1->StatusBar1->text(1), QStringLiteral("ПАПКА"));
    EXPECT_EQ(Form1->StatusBar1->text(2), QStringLiteral("1"));
    // The Latin c and the blanks around "пост.".
    EXPECT_TRUE(docini().contains(QString::fromUtf8("\u0422 c\u0442\u0432\u043e\u0440.-")));

    // A second click finds nothing new.
    clickfolder();
    // Still only the box of the first click: the file now has its section, so it no longer counts
    // as new.
    EXPECT_EQ(boxes->shown().size(), 1u);
}

TEST_F(Arrivals, NewFilesAmongKnownOnesInListingOrder) {
    catalog.descriptions(
        "c/X/DOC.INI", {{"a.doc", QStringLiteral("Перший")}, {"b.doc", QStringLiteral("Другий")}});
    // Created with D before c, yet expected as c, then D: the listing ignores letter case, where
    // byte order would put D before all the others. New sections go behind the known ones.
    for (const char* f : {"a.doc", "b.doc", "D.doc", "c.doc"})
        catalog.file(QStringLiteral("c/X/") + f);
    start();
    boxes->expect(BoxKind::Warning, arrived);
    clickfolder();
    const QString expected =
        QStringLiteral("[a.doc]\r\nDescription=Перший\r\n[b.doc]\r\nDescription=Другий\r\n"
                       "[c.doc]\r\nDescription=%1\r\n[D.doc]\r\nDescription=%2\r\n")
            .arg(description("c.doc"), description("D.doc"));
    EXPECT_EQ(docini(), expected);
    EXPECT_EQ(treelines().mid(2),
              QStringList({QStringLiteral("2|Перший"), QStringLiteral("2|Другий"),
                           "2|" + description("c.doc"), "2|" + description("D.doc")}));
    EXPECT_EQ(Form1->StatusBar1->text(2), QStringLiteral("4"));
}

TEST_F(Arrivals, ManyArrivalsAreOneWriteOfDocIni) {
    catalog.descriptions("c/X/DOC.INI", {{"known.txt", "K"}});
    catalog.file("c/X/known.txt");
    // The numbers are padded to three digits, scan000 to scan299, so that sorting by name equals
    // numeric order and scan299.pdf comes last.
    for (int i = 0; i < 300; ++i)
        catalog.file(QStringLiteral("c/X/scan%1.pdf").arg(i, 3, 10, QLatin1Char('0')));
    start();
    boxes->expect(BoxKind::Warning, arrived);
    // Installed after start(), so the counts below cover the click alone.
    platform::ScopedFailingFileOps counting;
    clickfolder();
    // DOC.INI once, the snapshot once.
    EXPECT_EQ(counting->calls(platform::FailingFileOps::Op::LockDir), 2);
    EXPECT_EQ(counting->calls(platform::FailingFileOps::Op::WriteNew), 2);
    // The cabinet and the folder, then the known document and the 300 new ones.
    EXPECT_EQ(Form1->TreeView1->count(), 2 + 301);
    EXPECT_EQ(pathlist.last(), dir.path("c/X/scan299.pdf"));
}

TEST_F(Arrivals, ANewFileIsFoundAlsoWhenASectionLostItsFile) {
    // As many sections without files as new files: numbers alone would miss it.
    catalog.descriptions("c/X/DOC.INI", {{"a.doc", "A"}, {"gone.doc", "G"}});
    // Two files against two sections, so only comparing the names shows that new.doc is new.
    catalog.file("c/X/a.doc");
    catalog.file("c/X/new.doc");
    start();
    boxes->expect(BoxKind::Warning, arrived);
    clickfolder();
    EXPECT_TRUE(docini().contains("[new.doc]\r\nDescription=" + description("new.doc")));
    // The section whose file is gone keeps its place and description; registering adds sections
    // and removes none.
    EXPECT_TRUE(docini().startsWith("[a.doc]\r\nDescription=A\r\n[gone.doc]\r\nDescription=G\r\n"));
}

TEST_F(Arrivals, NamesWithoutACatalogFormAreReportedAndTheRestRegistered) {
    catalog.file(QStringLiteral("c/X/日本.txt"));
    catalog.file("c/X/ok.txt");
    // A "]" inside the name would end the section header early.
    catalog.file("c/X/a]b.txt");
    start();
    boxes->expect(BoxKind::Warning, arrived);
    // A second box follows the one for the arrivals and lists the unfit names in one message; they
    // do not keep ok.txt from being registered.
    boxes->expect(
        BoxKind::Warning,
        QStringLiteral(
            "НЕ ВДАЛОСЯ ЗАРЕЄСТРУВАТИ В ПАПЦІ ФАЙЛИ, НАЗВУ ЯКИХ НЕ МОЖНА ЗАПИСАТИ В КАТАЛОГ:\n"
            "a]b.txt\n日本.txt\nПЕРЕЙМЕНУЙТЕ ЇХ, ЩОБ ВОНИ З'ЯВИЛИСЯ В ПАПЦІ."));
    clickfolder();
    EXPECT_EQ(docini(), "[ok.txt]\r\nDescription=" + description("ok.txt") + "\r\n");
}

// With nothing registered there is no box about arrivals, no DOC.INI and no rebuild, although one
// file stands against no sections.
TEST_F(Arrivals, OnlyUnfitNamesChangeNothingButTellTheUser) {
    catalog.file(QStringLiteral("c/X/日本.txt"));
    start();
    Form1->TreeView1->setexpanded(0, true);
    boxes->expect(
        BoxKind::Warning,
        QStringLiteral(
            "НЕ ВДАЛОСЯ ЗАРЕЄСТРУВАТИ В ПАПЦІ ФАЙЛИ, НАЗВУ ЯКИХ НЕ МОЖНА ЗАПИСАТИ В КАТАЛОГ:\n"
            "日本.txt\nПЕРЕЙМЕНУЙТЕ ЇХ, ЩОБ ВОНИ З'ЯВИЛИСЯ В ПАПЦІ."));
    clickfolder();
    EXPECT_FALSE(dir.exists("c/X/DOC.INI"));
    EXPECT_TRUE(Form1->TreeView1->isexpanded(0)); // not rebuilt
    // The unfit file has no node but is counted in the panel.
    EXPECT_EQ(Form1->StatusBar1->text(2), QStringLiteral("1"));
}

TEST_F(Arrivals, AFailedWriteStopsThePassWithoutRebuildOrMessage) {
    catalog.file("c/X/a.txt");
    catalog.file("c/X/b.txt");
    start();
    Form1->TreeView1->setexpanded(0, true);
    platform::ScopedFailingFileOps failing;
    // The disk counts as full just for DOC.INI, so the pass fails at its write, after the new
    // files have been found.
    failing->fail(platform::FailingFileOps::Op::WriteNew, ENOSPC, "DOC.INI");
    // The only box expected: the message about arrivals must not appear when nothing was stored.
    boxes->expect(BoxKind::Error, "Unable to write to " + dir.path("c/X/DOC.INI") + ".");
    clickfolder();
    EXPECT_FALSE(dir.exists("c/X/DOC.INI"));
    // The exact listing also shows that the failed write left no partial or temporary file in the
    // folder.
    EXPECT_EQ(dir.entries("c/X"), QStringList({"a.txt", "b.txt"}));
    EXPECT_TRUE(Form1->TreeView1->isexpanded(0));

    // The next click tries again.
    failing->clear();
    boxes->expect(BoxKind::Warning, arrived);
    clickfolder();
    // Both files are still found as new, so the failed pass did not mark them as registered.
    EXPECT_TRUE(docini().contains("[a.txt]") && docini().contains("[b.txt]"));
}

} // namespace
