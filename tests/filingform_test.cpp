// SPDX-License-Identifier: GPL-3.0-or-later
// The copy and move windows: the picker, and the flow of a click in it.
#include "app/enduserfm.h"
#include "dialogs/copydial.h"
#include "dialogs/movdial.h"
#include "operations/operations.h"
#include "platform/errors.h"
#include "storage/paths.h"
#include "storage/snapshot.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/modal.h"
#include "widgets/animate.h"
#include "widgets/copyprogress.h"
#include "widgets/treeview.h"

#include <QDirIterator>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <map>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using widgets::BoxKind;
using widgets::BoxResult;

// ---------------------------------------------------------------- the picker

struct PickerNode {
    // Depth in the tree: 0 for a cabinet, 1 for a folder, 2 for a document.
    int level;
    QString text;
    // Documents use 3 and 4, folders 1 and 1. A cabinet has 0 and 9 in maintree but 0 and 0 in the
    // picker, so here the picker is not a plain copy of the main tree.
    int image, selectedimage;
    bool expanded;
    bool operator==(const PickerNode&) const = default;
};

// GoogleTest prints a failed comparison through this, so a mismatch reads as {1 "Папка" 1/1} or {0
// "Шафа" 0/0 expanded} and not as raw bytes.
std::ostream& operator<<(std::ostream& os, const PickerNode& n) {
    return os << "{" << n.level << " \"" << n.text.toStdString() << "\" " << n.image << "/"
              << n.selectedimage << (n.expanded ? " expanded}" : "}");
}

// Flattens the picker by node number. Nodes under a closed folder are listed too, so the result
// shows the whole tree and not just the visible rows.
std::vector<PickerNode> pickernodes(const widgets::TTreeView& picker) {
    std::vector<PickerNode> nodes;
    for (int i = 0; i < picker.count(); ++i)
        nodes.push_back({picker.level(i), picker.text(i), picker.image(i), picker.selectedimage(i),
                         picker.isexpanded(i)});
    return nodes;
}

// Шафа / Папка / Лист, Акт / Папка 2; a second cabinet with one folder.
platform::TreeData maintree(const QString& lease = QStringLiteral("Лист")) {
    // add() returns the new node's number, which serves as the parent of later nodes; -1 puts a
    // node at the top. Each branch is finished before the next begins, so the numbers run in the
    // order the tree is read from top to bottom.
    platform::TreeData t;
    const int cabinet = t.add(-1, QStringLiteral("Шафа"), 0, 9);
    const int folder = t.add(cabinet, QStringLiteral("Папка"), 1, 1);
    t.add(folder, lease, 3, 4);
    t.add(folder, QStringLiteral("Акт"), 3, 4);
    t.add(cabinet, QStringLiteral("Папка 2"), 1, 1);
    t.add(t.add(-1, QStringLiteral("Кадри"), 0, 9), QStringLiteral("Заяви"), 1, 1);
    return t;
}

// What the picker must hold after a fill from maintree(lease): the same seven nodes in the same
// order, cabinets expanded, folders closed. Only the text of the first document varies between the
// cases.
std::vector<PickerNode> pickerof(const QString& lease = QStringLiteral("Лист")) {
    return {{0, "Шафа", 0, 0, true},  {1, "Папка", 1, 1, false},   {2, lease, 3, 4, false},
            {2, "Акт", 3, 4, false},  {1, "Папка 2", 1, 1, false}, {0, "Кадри", 0, 0, true},
            {1, "Заяви", 1, 1, false}};
}

// Each case sets the main tree, the text it remembers and the file on disk, then fills a picker
// that already holds other nodes. The main tree decides which nodes come out, even when the file
// is another catalog's, too short, missing or malformed; the error is reported besides the filled
// picker, not in place of it.
TEST(FillPicker, StandsForTheMainTreeNodeForNode) {
    const QByteArray written = platform::snapshottext(maintree());
    // The same lines with bare line feeds: the bytes differ from the text the main tree remembers,
    // but the nodes do not.
    QByteArray lfonly = written;
    lfonly.replace("\r\n", "\n");
    struct Case {
        const char* name;
        // Two cases change this text on its way through the snapshot: a letter outside the code
        // page comes back as "?", a leading blank as a no-break space. The picker must show the
        // text as read back, not as the main tree holds it.
        QString lease;                      // the main tree's document text
        std::optional<QByteArray> snapshot; // nothing: written by the main tree
        // The file is removed after it was written, so the main tree still remembers a text that
        // is no longer on disk.
        bool missing;
        std::vector<PickerNode> picker;
        QString error; // %1: the snapshot path
    };
    // chopped(8) takes off exactly the last line: one tab, the five letters of "Заяви" at one byte
    // each, and CR LF, 1 + 5 + 2 = 8. In the refused snapshot the levels run 0, 1, 3: "c" has
    // three tabs under a parent with one, so level 2 is skipped.
    const Case cases[] = {
        {"as the main tree wrote it", "Лист", {}, false, pickerof(), {}},
        {"the same nodes in other bytes", "Лист", lfonly, false, pickerof(), {}},
        {"another catalog's snapshot",
         "Лист",
         platform::snapshottext(maintree(QStringLiteral("Інше"))),
         false,
         pickerof(),
         {}},
        {"one node fewer", "Лист", written.chopped(8), false, pickerof(), {}},
        {"a text the code page lacks reads back as the snapshot holds it",
         "Лист Ω",
         {},
         false,
         pickerof(QStringLiteral("Лист ?")),
         {}},
        {"a leading blank reads back as a no-break space",
         " Лист",
         {},
         false,
         pickerof(QChar(0xA0) + QStringLiteral("Лист")),
         {}},
        {"missing", "Лист", {}, true, pickerof(), "Cannot open file %1"},
        {"a level the reader refuses", "Лист", QByteArray("a\r\n\tb\r\n\t\t\tc\r\n"), false,
         pickerof(), "Invalid level (3) for item \"c\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.path("treelook.dat");
        widgets::TTreeView main;
        main.assign(maintree(c.lease));
        platform::writesnapshot(main.data(), path); // as the main window's load does
        main.setsnapshottext(platform::snapshottext(main.data()));
        // Done only after the main tree has stored its own text, so that what it remembers and
        // what is on disk disagree.
        if (c.snapshot) dir.write("treelook.dat", *c.snapshot);
        if (c.missing) QFile::remove(path);

        widgets::TTreeView picker;
        picker.assign(maintree(QStringLiteral("старе"))); // the last opening's nodes go
        QString error;
        // The exception is caught here so that the checks of the picker below also run for the
        // failing cases: the nodes must be in place although fillpicker threw.
        try {
            dialogs::fillpicker(picker, main, path);
        } catch (const platform::Error& e) {
            error = e.message();
        }
        // A text without %1, such as the one about the invalid level, passes through arg()
        // unchanged. The empty text stands for no error.
        EXPECT_EQ(error, c.error.isEmpty() ? QString() : c.error.arg(path));
        EXPECT_EQ(pickernodes(picker), c.picker);
        // Nothing may be selected after a fill: a click on empty space leaves the window waiting
        // only because no folder is chosen yet.
        EXPECT_EQ(picker.selected(), -1);
    }
}

// ---------------------------------------------------------------- the windows

// Every file under the directory but the snapshot, which every load rewrites.
std::map<QString, QByteArray> catalogfiles(const TempDir& dir) {
    // Maps relative path to contents. Two of these maps taken before and after an operation
    // compare equal only if no file was added, removed or altered.
    std::map<QString, QByteArray> files;
    // Hidden and system files are asked for as well, since a temporary left behind by a write may
    // have a name with a leading dot and would otherwise go unnoticed.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The tests use keys such as cab1/F1/b.txt, without a leading slash, so this cut relies on
        // dir.path() ending in its separator. The comparison with treelook.dat relies on it too.
        const QString relative = path.mid(dir.path().size());
        if (relative == "treelook.dat") continue;
        QFile f(path);
        // A file that cannot be opened still gets an entry, so its appearing or vanishing shows as
        // a difference.
        files[relative] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    return files;
}

// The two windows, one design.
struct Window {
    const char* name;
    // A function and not a stored pointer: Form3 or Form4 is read at each call, not when this
    // array is initialised.
    dialogs::FilingForm* (*form)();
    // Stands between the description and the destination in the question; the blanks at both ends
    // belong to the expected text.
    QString verb;
    QString exists;  // after the description
    QString failure; // the copy failed
};

// The order matters: LayoutOfBothWindows pairs its rows with these by index, and
// CopyAndMoveFileTheDocumentIntoTheFolder takes 0 as the copy and 1 as the move. The "exists"
// texts differ on purpose, with a carriage return after the description in the copy window only.
const Window windows[] = {
    {"copy", []() -> dialogs::FilingForm* { return Form3; }, " Копіювати в ",
     "\r /Документ вже існує/", "ПОМИЛКА КОПІЮВАННЯ"},
    {"move", []() -> dialogs::FilingForm* { return Form4; }, " Перемістити в ",
     " /Документ вже існує/", "ПОМИЛКА ПЕРЕМІЩЕННЯ"},
};

// Gives each test a started application on the standard catalog. A test queues the message boxes
// it expects with their answers, then calls open() with the actions to carry out while the window
// is up. The boxes must be queued first, because they appear inside the click itself.
class Filing : public AppFixture {
  public:
    // The catalog is laid before start(), so the main tree already holds the nodes that the
    // constants in "standard" refer to.
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        start();
    }
    // Opens `window` for the main tree's node `node`, runs `act` while it is
    // shown, and returns when it has closed (closing it when `act` did not).
    void open(dialogs::FilingForm* window, int node, std::function<void()> act) {
        // Keeps `act` to a single run, even if the hook is called again while the window is up.
        bool acted = false;
        WhenModal when(window, [&] {
            if (acted) return;
            acted = true;
            act();
            // A failed check must not leave the window waiting.
            if (window->isVisible()) window->Close();
        });
        // Blocks until the window closes, which is why the hook has to be in place beforehand.
        window->ShowModalFor(*Form1->TreeView1, node);
        // Catches a window that never came up; without this the checks inside `act` would be
        // skipped and the test would pass.
        EXPECT_TRUE(acted);
    }
    // A left click on a picker node, as the user makes it.
    static void click(dialogs::FilingForm* window, int node) {
        // The node's parents are expanded and the row is scrolled into view before its rectangle
        // is asked for: a row under a closed parent has no rectangle, and one outside the viewport
        // cannot be hit at its centre.
        widgets::TTreeView* picker = window->TreeView1;
        for (int a = picker->parentof(node); a >= 0; a = picker->parentof(a))
            picker->setexpanded(a, true);
        picker->scrollTo(picker->modelindex(node));
        QTest::mouseClick(picker->viewport(), Qt::LeftButton, {},
                          picker->visualRect(picker->modelindex(node)).center());
    }
};

TEST_F(Filing, LayoutOfBothWindows) {
    struct Expected {
        QString caption;
        // The picker starts right below the panel. The animation fits inside it: it ends at 32 +
        // 60 = 92 of 97 in the copy window and at 40 + 60 = 100 of 113 in the move window.
        int panelheight;
        QPoint label;
        Qt::Alignment alignment;
        QRect animate;
        // Whether the picker's texts can be edited: not in the copy window, but in the move window
        // they can, which AnEditedPickerTextShowsOnlyInTheMoveQuestion depends on.
        bool readonly;
        QString tooltip;
    };
    const Expected expected[] = {
        {"Копіювання документів",
         97,
         {16, 8},
         Qt::AlignHCenter,
         {120, 32, 272, 60},
         true,
         "Вибери папку для копіювання в неї документа"},
        {"Переміщення документів",
         113,
         {24, 8},
         Qt::AlignLeft,
         {128, 40, 272, 60},
         false,
         "Вибери папку для переміщення документа"},
    };
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(windows[w].name);
        dialogs::FilingForm* f = windows[w].form();
        const Expected& e = expected[w];
        EXPECT_EQ(f->windowTitle(), e.caption);
        EXPECT_EQ(f->font().family(), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(f->font().pointSize(), 8);
        open(f, s::docA, [&] {
            // This size includes the window frame, while the panel and the picker below are
            // measured against the inner width and height.
            EXPECT_EQ(f->frameGeometry().size(), QSize(544, 375));
            EXPECT_EQ(f->Panel1->geometry(), QRect(0, 0, f->width(), e.panelheight));
            EXPECT_EQ(f->Label1->pos(), e.label);
            // alignment() may also carry a vertical flag, so only the horizontal bit is tested.
            EXPECT_TRUE(f->Label1->alignment() & e.alignment);
            EXPECT_EQ(f->Label1->text(), QStringLiteral("Річний звіт"));
            EXPECT_EQ(f->Animate1->parentWidget(), f->Panel1);
            EXPECT_EQ(f->Animate1->geometry(), e.animate);
            EXPECT_EQ(f->Animate1->stopframe(), 26);
            EXPECT_TRUE(f->Animate1->playing());
            EXPECT_EQ(f->TreeView1->geometry(),
                      QRect(0, e.panelheight, f->width(), f->height() - e.panelheight));
            EXPECT_EQ(f->TreeView1->indentation(), 19);
            EXPECT_EQ(f->TreeView1->toolTip(), e.tooltip);
            EXPECT_EQ(bool(f->TreeView1->model()->flags(f->TreeView1->modelindex(s::folderF1)) &
                           Qt::ItemIsEditable),
                      !e.readonly);
            EXPECT_EQ(f->TreeView1->images().size(), Form1->TreeView1->images().size());
            f->Close();
        });
        // open() has returned, so the window is closed by now. The animation and the picker's
        // nodes must not outlast it.
        EXPECT_FALSE(f->Animate1->playing()) << "stops when the window is hidden";
        EXPECT_EQ(f->TreeView1->count(), 0) << "nothing kept between openings";
    }
}

// The position of a row here is the node number that the other tests pass to click(). The window
// is opened for one document, but the picker shows the whole catalog, that document included.
TEST_F(Filing, PickerShowsTheCatalogWithCabinetsExpanded) {
    const std::vector<PickerNode> expected = {
        {0, "Бухгалтерія", 0, 0, true},  {1, "Звіти", 1, 1, false},
        {2, "Річний звіт", 3, 4, false}, {2, "Баланс", 3, 4, false},
        {1, "Накази", 1, 1, false},      {0, "Кадри", 0, 0, true},
        {1, "Заяви", 1, 1, false},       {2, "Заява на відпустку", 3, 4, false},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        open(w.form(), s::docB, [&] {
            EXPECT_EQ(pickernodes(*w.form()->TreeView1), expected);
            w.form()->Close();
        });
    }
}

// Only a folder can be a destination. No question is queued, so the warning has to come straight
// after the click, and the window closes by itself.
TEST_F(Filing, ClickingACabinetOrADocumentRefusesAndCloses) {
    const auto before = catalogfiles(dir);
    for (const Window& w : windows)
        for (int node : {s::cabinet2, s::docC}) {
            SCOPED_TRACE(std::string(w.name) + " on node " + std::to_string(node));
            boxes->expect(BoxKind::Warning, QStringLiteral("ПОМИЛКА ВИБОРУ МІСЦЯ ПРИЗНАЧЕННЯ"));
            open(w.form(), s::docA, [&] { click(w.form(), node); });
            EXPECT_FALSE(w.form()->isVisible());
            EXPECT_EQ(boxes->pending(), 0);
        }
    EXPECT_EQ(catalogfiles(dir), before);
}

TEST_F(Filing, TheQuestionNamesDocumentCabinetAndFolderAndNoChangesNothing) {
    const auto before = catalogfiles(dir);
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        // For the copy window this makes "Річний звіт\r Копіювати в \rКадри\Заяви": description,
        // verb, then cabinet and folder, parted by carriage returns.
        boxes->expect(BoxKind::Confirm,
                      QStringLiteral("Річний звіт\r") + w.verb + QStringLiteral("\rКадри\\Заяви"),
                      BoxResult::No);
        open(w.form(), s::docA, [&] { click(w.form(), s::folderG1); });
        EXPECT_FALSE(w.form()->isVisible());
    }
    EXPECT_EQ(catalogfiles(dir), before);
}

TEST_F(Filing, ClosingOrAClickOnEmptySpaceWithNothingSelectedChangesNothing) {
    const auto before = catalogfiles(dir);
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        open(w.form(), s::docA, [&] {
            // With the cabinets expanded and the folders closed, five rows show: two cabinets and
            // three folders. A point three pixels above the bottom of the viewport therefore lies
            // below the last row.
            widgets::TTreeView* picker = w.form()->TreeView1;
            QTest::mouseClick(picker->viewport(), Qt::LeftButton, {},
                              QPoint(5, picker->viewport()->height() - 3));
            EXPECT_TRUE(w.form()->isVisible()) << "nothing selected: the window stays";
            w.form()->Close();
        });
    }
    EXPECT_EQ(catalogfiles(dir), before);
}

TEST_F(Filing, AnEditedPickerTextShowsOnlyInTheMoveQuestion) {
    const auto before = catalogfiles(dir);
    boxes->expect(BoxKind::Confirm, QStringLiteral("Баланс\r Перемістити в \rКадри\\Нова назва"),
                  BoxResult::No);
    open(Form4, s::docB, [&] {
        widgets::TTreeView* picker = Form4->TreeView1;
        // Selecting from code is not a click, so no question comes yet; it only picks the node
        // that F2 will edit.
        picker->select(s::folderG1);
        QTest::keyClick(picker, Qt::Key_F2);
        // Qt's item views create the editor as a child of the viewport, so it can be found there
        // once F2 has opened it.
        auto* editor = picker->viewport()->findChild<QLineEdit*>();
        // A failure here leaves only this lambda; open() then closes the window, so the test
        // cannot hang.
        ASSERT_TRUE(editor);
        editor->setText(QStringLiteral("Нова назва"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits the edit queued
        EXPECT_EQ(picker->text(s::folderG1), QStringLiteral("Нова назва"));
        click(Form4, s::folderG1);
    });
    EXPECT_EQ(catalogfiles(dir), before);
    // The edit stays in the picker: the main tree keeps the folder's name, and the catalog files
    // are unchanged.
    EXPECT_EQ(Form1->TreeView1->text(s::folderG1), QStringLiteral("Заяви"));
}

TEST_F(Filing, AMismatchedSnapshotStillFilesIntoTheFolderClicked) {
    // Another instance wrote its own catalog: the cabinets in the other order.
    dir.write("treelook.dat", crlf("Кадри\n\tЗаяви\n\t\tЗаява на відпустку\nБухгалтерія\n"
                                   "\tЗвіти\n\t\tРічний звіт\n\t\tБаланс\n\tНакази\n"));
    boxes->expect(BoxKind::Confirm, QStringLiteral("Баланс\r Копіювати в \rБухгалтерія\\Накази"),
                  BoxResult::No);
    open(Form3, s::docB, [&] {
        // The node number must mean the same folder in both trees. By the order in the foreign
        // snapshot, node 4 would be "Звіти"; in the main tree it is "Накази", and this is what the
        // picker has to show.
        EXPECT_EQ(Form3->TreeView1->text(s::folderF2), QStringLiteral("Накази"));
        click(Form3, s::folderF2);
    });
}

TEST_F(Filing, AMissingSnapshotShowsItsErrorAndThePickerStillWorks) {
    QFile::remove(dir.path("treelook.dat"));
    // The boxes are queued in the order they come: the error while the window opens, the question
    // after the click. The error's final full stop is added to the message that fillpicker throws.
    boxes->expect(BoxKind::Error, "Cannot open file " + dir.path("treelook.dat") + ".");
    boxes->expect(BoxKind::Confirm, QStringLiteral("Баланс\r Копіювати в \rКадри\\Заяви"),
                  BoxResult::No);
    open(Form3, s::docB, [&] {
        EXPECT_EQ(Form3->TreeView1->count(), Form1->TreeView1->count());
        EXPECT_EQ(Form3->Label1->text(), QStringLiteral("Баланс"));
        click(Form3, s::folderG1);
    });
}

TEST_F(Filing, ALongCopyShowsItsProgressAndStopsLeavingNothing) {
    // Баланс, 24 MB: above what is copied at once.
    const qint64 size = qint64(24) << 20;
    {
        // The inner block closes the file before catalogfiles() reads it. resize() extends it to
        // 24 << 20 = 25165824 bytes without the test writing them.
        QFile big(dir.path("cab1/F1/b.txt"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(big.resize(size));
    }
    const auto before = catalogfiles(dir);
    boxes->expect(BoxKind::Confirm, QStringLiteral("Баланс\r Копіювати в \rКадри\\Заяви"),
                  BoxResult::Yes);
    QString shown;
    bool pickerclick = false, stopped = false;
    // A timer of 0 ms fires whenever events are processed. The test can act in the middle of the
    // copy only because the copy lets events through while it runs.
    QTimer during(Form3);
    QObject::connect(&during, &QTimer::timeout, Form3, [&] {
        // Nothing is done until the progress bar is up, and nothing again after the stop. This
        // timer is still running during the second copy below, where the flag keeps it idle.
        if (stopped || !Form3->Progress1->isVisible()) return;
        shown = Form3->Progress1->ProgressBar1->format();
        // While it copies, the picker takes no clicks (no second question).
        click(Form3, s::folderF2);
        // Set once the click has been delivered. That the click was ignored is shown further down,
        // by the single box in shown().
        pickerclick = true;
        QTest::mouseClick(Form3->Progress1->CancelButton1, Qt::LeftButton);
        stopped = true;
    });
    during.start(0);
    open(Form3, s::docB, [&] { click(Form3, s::folderG1); });
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(pickerclick);
    // 25165824 / 1048576 = 24.0, written with a decimal comma. The part before "МБ з" depends on
    // how far the copy had got and is left unchecked.
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" МБ з 24,0 МБ"))) << shown.toStdString();
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_FALSE(Form3->Progress1->isVisible());
    EXPECT_EQ(catalogfiles(dir), before); // no copy, no section, no leftover
    EXPECT_EQ(boxes->pending(), 0);
    EXPECT_EQ(boxes->shown().size(), 1u); // the question only: a stop is not told

    // A short copy never shows the bar.
    bool barseen = false;
    QTimer watching(Form3);
    // Remembers a single sighting, so a bar that was shown only briefly still counts.
    QObject::connect(&watching, &QTimer::timeout, Form3,
                     [&] { barseen = barseen || Form3->Progress1->isVisible(); });
    watching.start(0);
    boxes->expect(BoxKind::Confirm, QStringLiteral("Річний звіт\r Копіювати в \rКадри\\Заяви"),
                  BoxResult::Yes);
    open(Form3, s::docA, [&] { click(Form3, s::folderG1); });
    EXPECT_TRUE(dir.exists("cab2/G1/a.txt"));
    EXPECT_FALSE(barseen);
}

// The document is filed into the folder it is already in. The question is asked all the same, and
// the warning comes only after the answer Yes.
TEST_F(Filing, AlreadyExistsTextsDiffer) {
    const auto before = catalogfiles(dir);
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        boxes->expect(BoxKind::Confirm,
                      QStringLiteral("Річний звіт\r") + w.verb +
                          QStringLiteral("\rБухгалтерія\\Звіти"),
                      BoxResult::Yes);
        boxes->expect(BoxKind::Warning, QStringLiteral("Річний звіт") + w.exists);
        open(w.form(), s::docA, [&] { click(w.form(), s::folderF1); });
        EXPECT_FALSE(w.form()->isVisible());
    }
    EXPECT_EQ(catalogfiles(dir), before);
}

TEST_F(Filing, CopyAndMoveFileTheDocumentIntoTheFolder) {
    struct Case {
        const Window& window;
        bool sourcestays;
    };
    for (const Case& c : {Case{windows[0], true}, Case{windows[1], false}}) {
        SCOPED_TRACE(c.window.name);
        // Reloads the main tree each round, because the catalog was laid anew on disk at the end
        // of the round before.
        Form1->updatetree();
        boxes->expect(BoxKind::Confirm,
                      QStringLiteral("Баланс\r") + c.window.verb + QStringLiteral("\rКадри\\Заяви"),
                      BoxResult::Yes);
        open(c.window.form(), s::docB, [&] { click(c.window.form(), s::folderG1); });
        EXPECT_FALSE(c.window.form()->isVisible());
        EXPECT_EQ(dir.read("cab2/G1/b.txt"), "x");
        EXPECT_TRUE(dir.readtext("cab2/G1/DOC.INI").contains(QStringLiteral("[b.txt]")));
        // The file and its section go together: both stay after a copy, both are gone after a
        // move.
        EXPECT_EQ(dir.exists("cab1/F1/b.txt"), c.sourcestays);
        EXPECT_EQ(dir.readtext("cab1/F1/DOC.INI").contains(QStringLiteral("[b.txt]")),
                  c.sourcestays);
        // Back to the start for the next window.
        QFile::remove(dir.path("cab2/G1/b.txt"));
        catalog.standard();
    }
}

// What counts is when the file went. Missing already at the load, it gives the window's own
// failure text; present at the load and gone by the click, it gives the text about a changed
// document. In both cases the window closes and the other files stay as they were.
TEST_F(Filing, AFileAlreadyMissingFailsAndOneGoneMeanwhileIsAChange) {
    struct Case {
        const char* name;
        bool goneatopening; // else removed while the window is open
    };
    for (const Case& c : {Case{"missing at the load", true}, Case{"gone meanwhile", false}})
        for (const Window& w : windows) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            // Must come before updatetree(), so that the main tree is loaded with the file already
            // missing.
            if (c.goneatopening) QFile::remove(dir.path("cab1/F1/b.txt"));
            Form1->updatetree();
            auto before = catalogfiles(dir);
            // Takes out the one difference the test itself makes. When the file was missing from
            // the start, this does nothing.
            before.erase(QStringLiteral("cab1/F1/b.txt"));
            boxes->expect(BoxKind::Confirm,
                          QStringLiteral("Баланс\r") + w.verb + QStringLiteral("\rКадри\\Заяви"),
                          BoxResult::Yes);
            // The + binds tighter than the conditional, so "Баланс\r" goes only with the text
            // about the change, while the failure text stands alone.
            boxes->expect(BoxKind::Warning, c.goneatopening ? w.failure
                                                            : QStringLiteral("Баланс\r") +
                                                                  operations::documentchanged);
            open(w.form(), s::docB, [&] {
                QFile::remove(dir.path("cab1/F1/b.txt"));
                click(w.form(), s::folderG1);
            });
            EXPECT_FALSE(w.form()->isVisible());
            EXPECT_TRUE(catalogfiles(dir) == before) << "the catalog changed";
            // Brings the removed file back for the next round, whose updatetree() then loads it.
            catalog.standard();
        }
}

TEST_F(Filing, AnErrorKeepsTheWindowOpenAndChangesNothing) {
    const auto before = catalogfiles(dir);
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        // Lives for one round only, so the move window starts with a working file layer before its
        // own failure is set up.
        platform::ScopedFailingFileOps failing;
        // Fails the step that puts the new DOC.INI of the destination folder in its place.
        // Whatever had been put into that folder by then must be gone again, as the comparison at
        // the end of the test shows.
        failing->fail(platform::FailingFileOps::Op::RenameReplace, EACCES, "cab2/G1/");
        boxes->expect(BoxKind::Confirm,
                      QStringLiteral("Баланс\r") + w.verb + QStringLiteral("\rКадри\\Заяви"),
                      BoxResult::Yes);
        boxes->expect(BoxKind::Error, "Unable to write to " + dir.path("cab2/G1/DOC.INI") + ".");
        open(w.form(), s::docB, [&] {
            click(w.form(), s::folderG1);
            // Unlike the refusals with a warning, an error leaves the window up, so the test has
            // to close it itself.
            EXPECT_TRUE(w.form()->isVisible());
            w.form()->Close();
        });
    }
    EXPECT_EQ(catalogfiles(dir), before);
}

} // namespace
