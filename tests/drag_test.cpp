// SPDX-License-Identifier: GPL-3.0-or-later
// Dragging a document out of the main tree.
#include "app/enduserfm.h"
#include "support/appfixture.h"
#include "widgets/dragsource.h"
#include "widgets/treeview.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;

// Fixture whose drag starter is replaced by a recorder: a drag that gets as far as starting
// appends its file list to drags, so a test counts drags by the size of that list. Tests either
// call Form1's mouse handlers directly with chosen coordinates or send mouse events through
// gesture().
class Drag : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        start();
        widgets::TDropFileSource::setstarter(
            [this](QWidget*, const QStringList& files) { drags.append(files); });
    }
    void TearDown() override {
        // The starter's lambda holds this fixture's pointer, so it must be gone before the fixture
        // is destroyed; a later drag would otherwise append to a dead list.
        widgets::TDropFileSource::setstarter({});
        AppFixture::TearDown();
    }
    // Document A shown and selected; its centre in the viewport.
    static QPoint selectdocA() {
        // Ancestors are opened first because an item under a collapsed parent has no visible
        // rectangle to take a centre from.
        Form1->TreeView1->setexpanded(s::cabinet1, true);
        Form1->TreeView1->setexpanded(s::folderF1, true);
        Form1->TreeView1->select(s::docA);
        return Form1->TreeView1->visualRect(Form1->TreeView1->modelindex(s::docA)).center();
    }
    // A press, one move and a release of `button`, as a real mouse makes
    // them; `phase` says which is under way ("<what> press", ...).
    static void gesture(Qt::MouseButton button, QPoint from, QPoint to, QString* phase = nullptr,
                        const QString& what = {}) {
        // An item view gets its mouse events on the viewport, and visualRect() uses the same
        // coordinates.
        QWidget* viewport = Form1->TreeView1->viewport();
        // Set before each event is sent, so code running inside that event, such as a timer in a
        // nested event loop, reads the step under way.
        if (phase) *phase = what + " press";
        QTest::mousePress(viewport, button, {}, from);
        if (phase) *phase = what + " move";
        QTest::mouseMove(viewport, to);
        if (phase) *phase = what + " release";
        QTest::mouseRelease(viewport, button, {}, to);
    }
    QList<QStringList> drags;
};

TEST_F(Drag, StartsOnlyForADocumentWithOneButtonAndFromTenPixels) {
    struct Case {
        const char* what;
        int node;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers keys;
        QPoint to;
        bool drags;
    };
    const Qt::KeyboardModifiers none;
    // Every move is measured from a press at (100, 100). The first row moves 9 on both axes, about
    // 12.7 in a straight line, and must not drag, so the threshold applies to each axis
    // separately. {90, 105} moves 10 on x alone, which is enough in either direction.
    const Case cases[] = {
        {"9 and 9 pixels", s::docA, Qt::LeftButton, none, {109, 109}, false},
        {"10 to the right", s::docA, Qt::LeftButton, none, {110, 100}, true},
        {"10 up", s::docA, Qt::LeftButton, none, {100, 90}, true},
        {"10 to the left", s::docA, Qt::LeftButton, none, {90, 105}, true},
        {"right button", s::docA, Qt::RightButton, none, {100, 120}, true},
        {"middle button", s::docA, Qt::MiddleButton, none, {100, 120}, false},
        {"two buttons", s::docA, Qt::LeftButton | Qt::RightButton, none, {100, 120}, false},
        {"no button", s::docA, Qt::NoButton, none, {100, 120}, false},
        {"with Ctrl", s::docA, Qt::LeftButton, Qt::ControlModifier, {100, 120}, false},
        {"with Shift", s::docA, Qt::LeftButton, Qt::ShiftModifier, {100, 120}, false},
        {"with Alt", s::docA, Qt::LeftButton, Qt::AltModifier, {100, 120}, false},
        {"a folder", s::folderF1, Qt::LeftButton, none, {100, 120}, false},
        {"a cabinet", s::cabinet1, Qt::LeftButton, none, {100, 120}, false},
        {"nothing selected", -1, Qt::LeftButton, none, {100, 120}, false},
    };
    for (const auto& c : cases) {
        drags.clear();
        Form1->TreeView1->select(c.node);
        // The press is the same left press in every row; the buttons and keys that vary are those
        // reported with the move.
        Form1->TreeView1MouseDown(Qt::LeftButton, none, 100, 100);
        Form1->TreeView1MouseMove(c.buttons, c.keys, c.to.x(), c.to.y());
        EXPECT_EQ(drags.size(), c.drags ? 1 : 0) << c.what;
    }
}

TEST_F(Drag, CarriesTheSelectedDocumentWhateverIsUnderThePointer) {
    Form1->TreeView1->setexpanded(s::cabinet1, true);
    Form1->TreeView1->setexpanded(s::folderF1, true);
    Form1->TreeView1->select(s::docB);
    const QPoint over =
        Form1->TreeView1->visualRect(Form1->TreeView1->modelindex(s::cabinet1)).center();
    // The press is over the cabinet and selects nothing new when it is held for the move.
    Form1->TreeView1MouseDown(Qt::LeftButton, {}, over.x(), over.y());
    Form1->TreeView1MouseMove(Qt::LeftButton, {}, over.x() + 30, over.y());
    // Fatal on failure, because the next check reads drags[0].
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags[0], QStringList({dir.path("cab1/F1/b.txt")}));
    // Tree nodes and pathlist share their index, so s::docB finds both the item and its path.
    EXPECT_EQ(Form1->DropFileSource1.Files, QStringList({pathlist[s::docB]}));
}

TEST_F(Drag, ReleasingAKeyStartsTheDragAtTheNextMove) {
    Form1->TreeView1->select(s::docA);
    Form1->TreeView1MouseDown(Qt::LeftButton, {}, 50, 50);
    // 20 pixels from the press is far enough, so Ctrl alone holds the drag back.
    Form1->TreeView1MouseMove(Qt::LeftButton, Qt::ControlModifier, 70, 50);
    EXPECT_TRUE(drags.isEmpty());
    // Only 1 pixel from the previous move but 21 from the press: the distance has to be taken from
    // the press point for this to drag.
    Form1->TreeView1MouseMove(Qt::LeftButton, {}, 71, 50);
    EXPECT_EQ(drags.size(), 1);
    // The press point stays: the next move starts another drag.
    Form1->TreeView1MouseMove(Qt::LeftButton, {}, 72, 50);
    EXPECT_EQ(drags.size(), 2);
}

TEST_F(Drag, RealMouseMovesReachTheHandlers) {
    const QPoint from = selectdocA();
    gesture(Qt::LeftButton, from, from + QPoint(0, 15));
    EXPECT_EQ(Form1->dragorigin, from); // the press's, kept by the drag
    EXPECT_EQ(drags.size(), 1);
}

TEST_F(Drag, ARightDragStartsTheDragAndARightClickOpensTheMenuAtItsRelease) {
    const QPoint from = selectdocA();
    QStringList menus; // when the menu opened
    QString phase;
    auto* closer = new QTimer(Form1);
    // The lambda refers to the locals menus and phase, so the timer must be stopped before this
    // test returns.
    QObject::connect(closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menus << phase;
            popup->close();
        }
    });
    // A zero interval fires whenever an event loop runs, including a menu's own, so an open popup
    // is noted and closed without user input.
    closer->start(0);
    gesture(Qt::RightButton, from, from + QPoint(15, 0), &phase, "drag");
    EXPECT_EQ(drags.size(), 1);
    EXPECT_EQ(menus, QStringList());

    // Without moving as far as a drag: the menu, at the release.
    gesture(Qt::RightButton, from, from + QPoint(9, 9), &phase, "click");
    closer->stop();
    // Still the one drag from the first gesture; 9 pixels on each axis adds none.
    EXPECT_EQ(drags.size(), 1);
    // A single entry shows that the menu opened once, and during the release rather than the press
    // or the move.
    EXPECT_EQ(menus, QStringList({"click release"}));
    EXPECT_EQ(Form1->TreeView1->selected(), s::docA);
}

TEST_F(Drag, CatalogIsUnchanged) {
    // The directory listing and both files are read before the drag, to be compared byte for byte
    // afterwards.
    const QStringList before = dir.entries("cab1/F1");
    const QByteArray docini = dir.read("cab1/F1/DOC.INI");
    const QByteArray snapshot = dir.read("treelook.dat");
    Form1->TreeView1->select(s::docA);
    Form1->TreeView1MouseDown(Qt::RightButton, {}, 0, 0);
    Form1->TreeView1MouseMove(Qt::RightButton, {}, 0, 40);
    EXPECT_EQ(drags.size(), 1);
    EXPECT_EQ(dir.entries("cab1/F1"), before);
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), docini);
    EXPECT_EQ(dir.read("treelook.dat"), snapshot);
    EXPECT_EQ(pathlist.size(), 8);
}

} // namespace
