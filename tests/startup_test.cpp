// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and the main window: caption, tool bar, status bar, the windows,
// the load on activation and updatetree.
#include "accessories/about.h"
#include "accessories/servis.h"
#include "accessories/waitform.h"
#include "app/enduserfm.h"
#include "dialogs/copydial.h"
#include "dialogs/createnewdoc.h"
#include "dialogs/deldial.h"
#include "dialogs/infodoc.h"
#include "dialogs/movdial.h"
#include "dialogs/newnamedoc.h"
#include "dialogs/newnamefold.h"
#include "platform/datetime.h"
#include "sound/mediaplayer.h"
#include "storage/fileops.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/modal.h"
#include "widgets/dispatch.h"
#include "widgets/form.h"
#include "widgets/statusbar.h"
#include "widgets/treeview.h"

#include <QFile>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

using namespace testing_support;
using widgets::BoxKind;

// Each test sets up its directory, clock, file layer or expected boxes first and calls start()
// after that, because the catalog is loaded within start() and whatever is prepared later is
// missed. The checks then compare three views of the same load: the rows of the tree, the entries
// of pathlist and the files left on disk. Later changes on disk show up only once updatetree()
// reads them.
class Startup : public AppFixture {
  public:
    QString panel(int i) const { return Form1->StatusBar1->text(i); }
};

// Only the separator comes from the system format. The order stays day, month, four-digit year, so
// "d/M/yy" still gives 05/03/2024 and "yyyy-MM-dd" gives 05-03-2024.
TEST_F(Startup, CaptionIsTodaysDateWithTheSystemSeparator) {
    struct Case {
        QString format, caption;
    };
    const Case cases[] = {
        {"dd.MM.yyyy", "05.03.2024"}, {"d/M/yy", "05/03/2024"}, {"yyyy-MM-dd", "05-03-2024"}};
    for (const auto& c : cases) {
        platform::setdateformats(c.format, "HH:mm:ss");
        // The pinned clock keeps the expected captions independent of the day the test runs.
        platform::setnow(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)));
        start();
        EXPECT_EQ(Form1->windowTitle(), c.caption) << c.format.toStdString();
        // Ends the round by hand, since the fixture's own SetUp and TearDown run once per test and
        // not once per case. It destroys the windows, so the next start() makes them anew.
        TearDown();
        // Without this, a TearDown that follows without another start() would destroy the windows
        // a second time.
        started = false;
        // TearDown dropped the box script and SetUp does not run again, so the next round needs a
        // new one.
        boxes = std::make_unique<BoxScript>();
    }
}

TEST_F(Startup, PanelWidthsFollowTheWindowWidth) {
    start();
    EXPECT_EQ(Form1->frameGeometry().width(), 531);
    // The date panel: 100 pixels, or as wide as a date and time need in this
    // desktop's font; the other two share the rest.
    widgets::TStatusBar* bar = Form1->StatusBar1;
    // Read once and used as the constant in the sums below, because the width depends on the font.
    const int date = bar->panelwidth(2);
    EXPECT_GE(date, 100);
    for (const QDateTime& moment : {QDateTime(QDate(2026, 12, 20), QTime(3, 56, 8)),
                                    QDateTime(QDate(2000, 8, 28), QTime(20, 58, 58))}) {
        const QString text = platform::datetimetext(moment);
        bar->settext(2, text);
        QLabel* label = bar->label(2);
        // The room for text is the contents rectangle less the margin on both sides.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(text),
                  label->contentsRect().width() - 2 * label->margin())
            << text.toStdString() << " is cut";
        // A panel falls back to left alignment when its text is too wide, so staying centred is a
        // second sign that the text fits.
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    }
    // The widths step by one pixel to catch rounding. With a date panel of 100, 531 gives (531 -
    // 100) / 2 = 215, while 532 and 533 both give 216, the odd pixel being left over. Returning to
    // 531 at the end shows that the result depends on the current width and not on the sizes
    // before it.
    for (const int width : {531, 532, 533, 600, 531}) {
        Form1->setoutersize(width, Form1->frameGeometry().height());
        EXPECT_EQ(bar->panelwidth(0), (width - date) / 2) << width;
        EXPECT_EQ(bar->panelwidth(1), (width - date) / 2) << width;
        EXPECT_EQ(bar->panelwidth(2), date);
    }
}

TEST_F(Startup, ToolBarStatusBarAndTreeAsMade) {
    start();
    EXPECT_EQ(Form1->frameGeometry().height(), 374);
    EXPECT_EQ(Form1->ToolBar1->height(), 33);
    EXPECT_EQ(Form1->StatusBar1->height(), 28);
    // The rows stand in the order expected on screen, which is why ToolButton3 comes last. The
    // loop below relies on that order.
    const struct {
        QToolButton* button;
        const char* name;
        QString tip;
    } buttons[] = {
        {Form1->ToolButton1, "ToolButton1", QStringLiteral("Зміна розміру шрифта")},
        {Form1->ToolButton2, "ToolButton2", QStringLiteral("Інформація про властивості")},
        {Form1->ToolButton4, "ToolButton4", QStringLiteral("Старт")},
        {Form1->ToolButton5, "ToolButton5", QString::fromUtf8("C\u0435\u0440\u0432\u0456\u0441")},
        {Form1->ToolButton3, "ToolButton3", QStringLiteral("Автора,Автора")},
    };
    // Starts below zero so that a first button at x = 0 still passes the strict comparison.
    int x = -1;
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->objectName(), QLatin1String(b.name));
        EXPECT_EQ(b.button->toolTip(), b.tip) << b.name;
        EXPECT_EQ(b.button->size(), QSize(49, 23)) << b.name;
        EXPECT_FALSE(b.button->icon().isNull()) << b.name;
        EXPECT_GT(b.button->x(), x) << "left to right: " << b.name;
        x = b.button->x();
    }
    EXPECT_EQ(Form1->ToolButton5->toolTip().at(0), QLatin1Char('C')); // the Latin C
    EXPECT_EQ(Form1->StatusBar1->toolTip(), QStringLiteral("Інформація про біжучу шафу,папку"));
    EXPECT_EQ(Form1->TreeView1->toolTip(), QStringLiteral("Вибери документ з папки"));
    EXPECT_EQ(Form1->TreeView1->indentation(), 19);
    EXPECT_EQ(panel(0), QStringLiteral("ШАФА"));
    EXPECT_EQ(panel(1), QStringLiteral("ПАПКА"));
    EXPECT_EQ(panel(2), QStringLiteral("Дата створення"));
    EXPECT_FALSE(Form1->Timer1->isActive());
}

TEST_F(Startup, ElevenWindowsWithTheirCaptions) {
    start();
    // Ten rows; the eleventh window is Form1 itself, whose size and caption other tests check.
    const struct {
        widgets::Form* window;
        QString caption;
        QSize size;          // outer, frame included
        bool client = false; // the size of the client area instead
    } windows[] = {
        {Form3, QStringLiteral("Копіювання документів"), {544, 375}},
        {Form4, QStringLiteral("Переміщення документів"), {544, 375}},
        {Form5, QStringLiteral("Знищення документа"), {544, 271}},
        {Form6, QStringLiteral("Ввід назви нової пакки з документами"), {544, 136}},
        {AboutBox, QStringLiteral("About"), {432, 276}, true},
        {Form7, QStringLiteral("Властивості документа"), {323, 266}},
        {Form8, QStringLiteral("Зміна назви документа"), {550, 201}},
        {Form9, QStringLiteral("Сервіс"), {428, 294}},
        {form10, QStringLiteral("form10"), {597, 89}},
        {Form11, QStringLiteral("Створення нового документа"), {588, 264}},
    };
    for (const auto& w : windows) {
        // Stops the test here on a null pointer, because the next lines go through it.
        ASSERT_NE(w.window, nullptr) << w.caption.toStdString();
        EXPECT_EQ(w.window->windowTitle(), w.caption);
        // Made after the main window was framed, a window has the frame it
        // is likely to get around its size.
        const QMargins frame = w.client ? QMargins() : widgets::windowframe(w.window);
        EXPECT_EQ(w.window->size().grownBy(frame), w.size) << w.caption.toStdString();
        EXPECT_FALSE(w.window->isVisible()) << w.caption.toStdString();
    }
    EXPECT_EQ(Form8->pos(), QPoint(185, 200)); // the frame's place, before it exists
}

// What the first frame does not need waits: the other windows and the font
// dialog are made at their first use, and the sound libraries are not loaded.
TEST_F(Startup, TheFirstFrameMakesOnlyTheMainWindow) {
    start();
    // made() must be asked before anything goes through the handle, since using the handle is what
    // makes the window.
    EXPECT_FALSE(Form3.made());
    EXPECT_FALSE(AboutBox.made());
    EXPECT_FALSE(Form11.made());
    EXPECT_EQ(Form1->FontDialog1, nullptr);
    EXPECT_FALSE(Form1->FindEdit1->isClearButtonEnabled());
    // The arrow is the first use of Form3, so this line makes it. Form4 is still unmade
    // afterwards, which shows that making one window does not make the next.
    EXPECT_EQ(Form3->objectName(), QStringLiteral("Form3"));
    EXPECT_TRUE(Form3.made());
    EXPECT_FALSE(Form4.made());
    // Nothing here plays music: neither loaded nor linked.
    EXPECT_FALSE(platform::soundloaded());
    // On Linux this file lists what is mapped into the process, so a library linked at build time
    // appears even if none of its functions was called.
    QFile maps(QStringLiteral("/proc/self/maps"));
    // If the file could not be read, the text would be empty and the two checks for absent
    // libraries would pass without proving anything.
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libSDL2")) << "SDL is linked";
    EXPECT_FALSE(mapped.contains("libfluidsynth")) << "FluidSynth is linked";
}

TEST_F(Startup, ActivationLoadsTheCatalogAndWritesTheSnapshot) {
    catalog.standard();
    start();
    // Two cabinets, three folders and three documents make 8 rows.
    EXPECT_EQ(Form1->TreeView1->count(), 8);
    EXPECT_EQ(pathlist.size(), 8);
    // One index serves both: a row's number in the tree is also its number in pathlist, so the two
    // must stay in step.
    EXPECT_EQ(pathlist[standard::docB], dir.path("cab1/F1/b.txt"));
    EXPECT_EQ(Form1->TreeView1->selected(), -1);
    // The snapshot has one line per row in tree order, with one tab per level: none for a cabinet,
    // one for a folder, two for a document.
    EXPECT_EQ(dir.read("treelook.dat"),
              crlf(QStringLiteral("Бухгалтерія\n\tЗвіти\n\t\tРічний звіт\n\t\tБаланс\n\tНакази\n"
                                  "Кадри\n\tЗаяви\n\t\tЗаява на відпустку\n")));
    // Focus alone selects nothing.
    Form1->activateWindow();
    Form1->TreeView1->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(Form1->TreeView1->selected(), -1);
    // Reading left no files behind but the snapshot.
    EXPECT_EQ(dir.entries(), QStringList({"bookcase.ini", "cab1", "cab2", "treelook.dat"}));
}

TEST_F(Startup, NoMusicDirectoryStillLoadsTheCatalog) {
    catalog.standard();
    start(); // no midi/: no error box expected
    EXPECT_EQ(Form1->TreeView1->count(), 8);
    EXPECT_TRUE(Form1->FileListBox2.Items().isEmpty());
    EXPECT_FALSE(Form1->windowTitle().isEmpty());
}

TEST_F(Startup, MusicDirectoryIsListed) {
    // Written before A.mid, so the sorted result cannot simply be the order of creation. The name
    // that starts with a dot is left out of the list.
    dir.write("midi/b.mid", "MThd");
    dir.write("midi/A.mid", "MThd");
    dir.write("midi/.hidden.mid", "MThd");
    start();
    EXPECT_EQ(Form1->FileListBox2.Items(), QStringList({"A.mid", "b.mid"}));
}

TEST_F(Startup, EmptyBookcaseGivesAnEmptyTreeAndSnapshot) {
    dir.writetext("bookcase.ini", "; nothing here\n");
    // Stale content, so that a load which skipped writing for an empty catalog would leave three
    // bytes behind and fail the size check.
    dir.write("treelook.dat", "old");
    start();
    EXPECT_EQ(Form1->TreeView1->count(), 0);
    EXPECT_TRUE(pathlist.isEmpty());
    EXPECT_TRUE(dir.exists("treelook.dat"));
    EXPECT_EQ(dir.read("treelook.dat").size(), 0);
}

TEST_F(Startup, SnapshotThatCannotBeWrittenIsReportedAndTheTreeStays) {
    catalog.standard();
    // Has to be in place before start(), because the snapshot is written during the load in there.
    platform::ScopedFailingFileOps failing;
    // Only the writing of the snapshot fails. The catalog is still read, so the tree and pathlist
    // are complete when the error is shown.
    failing->fail(platform::FailingFileOps::Op::WriteNew, ENOSPC, "treelook");
    boxes->expect(BoxKind::Error, "Cannot create file " + dir.path("treelook.dat") + ".");
    start();
    EXPECT_EQ(Form1->TreeView1->count(), 8);
    EXPECT_EQ(pathlist.size(), 8);
}

TEST_F(Startup, UpdatetreeRereadsResetsThePanelsAndSelectsNothing) {
    catalog.standard();
    start();
    // Expansion, selection and panels are all moved away from their starting state first,
    // otherwise the resets checked below would prove nothing.
    Form1->TreeView1->setexpanded(standard::cabinet1, true);
    Form1->TreeView1->select(standard::folderF2);
    Form1->TreeView1Click();
    EXPECT_EQ(panel(1), QStringLiteral("Накази"));
    EXPECT_EQ(panel(2), QStringLiteral("0"));

    // Only the description is written, no n.txt is created. The row appears all the same, so a
    // document is listed from DOC.INI whether or not its file exists. It goes in under F2, which
    // moves c.txt from index 7 to 8, still the last.
    catalog.descriptions("cab1/F2/DOC.INI", {{"n.txt", QStringLiteral("Наказ")}});
    Form1->updatetree();
    EXPECT_EQ(Form1->TreeView1->count(), 9);
    EXPECT_EQ(pathlist.size(), 9);
    EXPECT_EQ(pathlist.last(), dir.path("cab2/G1/c.txt"));
    EXPECT_EQ(Form1->TreeView1->selected(), -1);
    EXPECT_FALSE(Form1->TreeView1->isexpanded(standard::cabinet1));
    EXPECT_TRUE(Form1->TreeView1->isVisible());
    EXPECT_EQ(panel(0), QStringLiteral("ШАФА"));
    EXPECT_EQ(panel(1), QStringLiteral("ПАПКА"));
    EXPECT_EQ(panel(2), QStringLiteral("Дата створення"));
    EXPECT_TRUE(dir.readtext("treelook.dat").contains(QStringLiteral("\t\tНаказ\r\n")));
}

// A file layer that notes whether the wait cursor is up while the load reads.
class CursorWatch : public platform::ForwardingFileOps {
  public:
    // The base is initialised before the member, so it takes the layer in use before this object
    // is installed. Were the order reversed, calls would be forwarded back to this object.
    CursorWatch()
        : ForwardingFileOps(platform::fileops()), m_previous(platform::setfileops(this)) {}
    // Puts the earlier layer back, so layers installed on top of this one must be gone by then.
    ~CursorWatch() override { platform::setfileops(m_previous); }
    // Reads seen with the wait cursor up, and reads seen without it.
    int busy = 0, idle = 0;

  protected:
    // Counts only the two reading calls and returns true for every call, so watching does not
    // change the outcome.
    bool before(Call call, const QString&, const QString&) override {
        if (call != Call::ReadAll && call != Call::ReadWithInfo) return true;
        // Null when no override cursor is set, which counts as idle.
        const QCursor* cursor = QGuiApplication::overrideCursor();
        (cursor && cursor->shape() == Qt::WaitCursor ? busy : idle)++;
        return true;
    }

  private:
    platform::FileOps* m_previous;
};

// A load may take seconds through a file server: the wait cursor is up while
// it reads, and gone afterwards and under the message of a load that failed.
TEST_F(Startup, TheWaitCursorIsUpWhileTheCatalogLoadsAndNotUnderItsMessage) {
    catalog.standard();
    start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1)); // for the cursor to be seen over
    std::vector<bool> busyunderbox;
    // Records the state at the moment the box is asked for, as the cursor's state after the load
    // would not tell what the user saw under the message.
    widgets::setboxresponder([&](const widgets::BoxRecord&) {
        busyunderbox.push_back(QGuiApplication::overrideCursor() != nullptr);
        return widgets::BoxResult::Ok;
    });
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a failed load" : "a load");
        // Declared before the failing layer, so it is destroyed after it and each restores the
        // layer it found.
        CursorWatch watch;
        platform::ScopedFailingFileOps failing;
        if (fails) {
            // Changed, so its snapshot is written, which fails.
            catalog.descriptions("cab1/F2/DOC.INI", {{"n.txt", QStringLiteral("Наказ")}});
            failing->fail(platform::FailingFileOps::Op::WriteNew, ENOSPC, "treelook");
        }
        widgets::dispatch([] { Form1->updatetree(); });
        EXPECT_GT(watch.busy, 0);
        EXPECT_EQ(watch.idle, 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // One element, not a size: the good load showed no box, and the failed one showed exactly one,
    // without an override cursor.
    EXPECT_EQ(busyunderbox, std::vector<bool>{false});
}

// The first load runs before the main window is on the screen: no wait
// cursor, which would have nothing to show over and only delay the first frame.
TEST_F(Startup, TheFirstLoadRaisesNoWaitCursor) {
    catalog.standard();
    CursorWatch watch;
    start();
    EXPECT_EQ(Form1->TreeView1->count(), 8);
    EXPECT_EQ(watch.busy, 0);
    // Shows that reads did pass through the watch. Without it, zero busy reads would also hold if
    // nothing had been read.
    EXPECT_GT(watch.idle, 0);
}

TEST_F(Startup, FontDialogChangesOnlyTheTreeAndCancelChangesNothing) {
    start();
    const QFont before = Form1->TreeView1->font();
    const QFont barfont = Form1->StatusBar1->font();
    QFont chosen(QStringLiteral("DejaVu Serif"), 14);
    chosen.setItalic(true);

    // Set up before each click, because the dialog is modal and the click handler does not return
    // until it is closed.
    onmodalwidget(Form1, [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    Form1->ToolButton1Click();
    EXPECT_EQ(Form1->TreeView1->font(), before);

    onmodalwidget(Form1, [chosen](QWidget* w) {
        auto* dialog = qobject_cast<QFontDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentFont(chosen);
        dialog->accept();
    });
    Form1->ToolButton1Click();
    EXPECT_EQ(Form1->TreeView1->font().pointSize(), 14);
    EXPECT_TRUE(Form1->TreeView1->font().italic());
    EXPECT_EQ(Form1->StatusBar1->font(), barfont);
    // Form3 is first used here, after the tree's font changed, so a window made later does not
    // pick up the chosen font either.
    EXPECT_EQ(Form3->font(), barfont);

    // It starts from the font last chosen.
    QFont seen;
    // The third opening only reads the preset font and then cancels, so it changes nothing.
    onmodalwidget(Form1, [&seen](QWidget* w) {
        seen = static_cast<QFontDialog*>(w)->currentFont();
        static_cast<QDialog*>(w)->reject();
    });
    Form1->ToolButton1Click();
    EXPECT_EQ(seen.pointSize(), 14);
    EXPECT_TRUE(seen.italic());
}

TEST_F(Startup, ToolButtonsOpenTheirWindowsAndReloadNothing) {
    catalog.standard();
    start();
    // These must exist before the clicks: each closes its window when it opens modally and counts
    // how often that happened.
    CloseWhenModal properties(Form7), service(Form9), about(AboutBox);

    Form1->ToolButton2Click(); // nothing selected: nothing opens
    // Gives a window that was wrongly opened the chance to appear before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(properties.times(), 0);

    Form1->TreeView1->setexpanded(standard::cabinet1, true);
    Form1->TreeView1->select(standard::folderF1);
    // A change on disk shows whether anything reloaded.
    catalog.descriptions("cab1/FOLDER.INI", {{"F1", QStringLiteral("Інше")}});
    // Real clicks from here on, so the connection from button to handler is tested as well.
    Form1->ToolButton2->click();
    Form1->ToolButton5->click();
    Form1->ToolButton3->click();
    EXPECT_EQ(properties.times(), 1);
    EXPECT_EQ(service.times(), 1);
    EXPECT_EQ(about.times(), 1);
    EXPECT_EQ(Form1->TreeView1->selected(), standard::folderF1);
    EXPECT_TRUE(Form1->TreeView1->isexpanded(standard::cabinet1));
    // The disk now says "Інше", so the old text proves that none of the three windows caused a
    // reload.
    EXPECT_EQ(Form1->TreeView1->text(standard::folderF1), QStringLiteral("Звіти"));
}

} // namespace
