// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/treeview.h"

#include "platform/errors.h"
#include "storage/snapshot.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <gtest/gtest.h>

#include <random>

using namespace platform;
using namespace widgets;

namespace {

// 0 A
// 1   A1
// 2     d1
// 3     d2
// 4   A2
// 5 B
// 6   B1
TreeData sample() {
    // Each add returns the new node's index, which the later calls pass as the parent. The last
    // two numbers are the picture and the selected picture: a node shows the second while it is
    // selected, and -1 there means no picture at all.
    TreeData t;
    const int a = t.add(-1, QStringLiteral("A"), 0, 9);
    const int a1 = t.add(a, QStringLiteral("A1"), 1, 1);
    t.add(a1, QStringLiteral("d1"), 3, 4);
    t.add(a1, QStringLiteral("d2"), 3, -1);
    t.add(a, QStringLiteral("A2"), 1, 1);
    const int b = t.add(-1, QStringLiteral("B"), 0, 9);
    // The fixture loads ten pictures, 0 to 9, so index 42 tests that a number outside the list
    // gives no picture.
    t.add(b, QStringLiteral("B1"), 42, 1); // no such picture
    return t;
}

QIcon swatch(int i) {
    QPixmap p(16, 16);
    // Hues 36 degrees apart keep the ten swatches distinct, from 0 for i = 0 to 324 for i = 9; an
    // eleventh would repeat the first.
    p.fill(QColor::fromHsv((i * 36) % 360, 255, 255));
    return QIcon(p);
}

class TreeViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The size has to leave free space below the seven rows when all are expanded, since
        // empty() clicks near the bottom edge.
        view.resize(240, 320);
        QList<QIcon> images;
        for (int i = 0; i < 10; ++i)
            images.append(swatch(i));
        view.setimages(images);
        view.assign(sample());
        view.show();
        // Row rectangles and mouse events depend on a window that is laid out and on screen, so a
        // test body starts only after that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The signals are connected after the nodes are loaded and the view is shown, so the log
        // starts empty and holds just what a test itself causes.
        QObject::connect(&view, &TTreeView::Change, [this] { log.push_back("Change"); });
        QObject::connect(&view, &TTreeView::Click, [this] { log.push_back("Click"); });
        QObject::connect(&view, &TTreeView::DblClick, [this] { log.push_back("DblClick"); });
        QObject::connect(&view, &TTreeView::PopupAboutToOpen, [this] { log.push_back("Popup"); });
        QObject::connect(&view, &TTreeView::MouseDown,
                         [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
                             log.push_back(b == Qt::LeftButton    ? "Down"
                                           : b == Qt::RightButton ? "RightDown"
                                                                  : "OtherDown");
                             // The position is kept apart from the log, which lets tests compare
                             // the order of signals without naming coordinates.
                             downs.push_back(QPoint(x, y));
                         });
        QObject::connect(&view, &TTreeView::MouseMove,
                         [this](Qt::MouseButtons b, Qt::KeyboardModifiers s, int x, int y) {
                             moves.push_back({b, s, QPoint(x, y)});
                         });
    }

    void expandall() {
        // Indexes run in pre-order, so a parent is opened before its children. Leaves are passed
        // too, which needs no special case.
        for (int i = 0; i < view.count(); ++i)
            view.setexpanded(i, true);
    }
    // A point on node i, 8 pixels inside its rectangle and so to the right of the indent. The node
    // must be visible: Qt gives an empty rectangle for a row inside a collapsed parent, and the
    // click would land elsewhere.
    QPoint at(int i) const {
        const QRect r = view.visualRect(view.modelindex(i));
        return QPoint(r.left() + 8, r.center().y());
    }
    // A point below the last row, 4 pixels above the viewport's bottom edge.
    QPoint empty() const { return QPoint(30, view.viewport()->height() - 4); }
    QWidget* vp() { return view.viewport(); }
    // The picture shown for node i.
    qint64 icon(int i) const {
        const QVariant v = view.model()->data(view.modelindex(i), Qt::DecorationRole);
        // Copies of one QIcon share a cache key, so equal results mean the same picture of the
        // list. 0 stands for no picture, whether the model returns no value or a null icon.
        return v.isValid() ? v.value<QIcon>().cacheKey() : 0;
    }

    struct Move {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers shift;
        QPoint pos;
    };
    TTreeView view;
    std::vector<std::string> log;
    std::vector<QPoint> downs;
    std::vector<Move> moves;
};

using Log = std::vector<std::string>;

} // namespace

// The press is reported before the selection changes, and Click follows last, so a Click handler
// already sees the new selection.
TEST_F(TreeViewTest, ClickOnANodeSelectsItThenClicks) {
    expandall();
    QTest::mouseClick(vp(), Qt::LeftButton, {}, at(2));
    EXPECT_EQ(log, (Log{"Down", "Change", "Click"}));
    EXPECT_EQ(view.selected(), 2);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0], at(2)); // viewport coordinates

    // Clearing the log between steps makes each expectation cover one click alone.
    log.clear();
    QTest::mouseClick(vp(), Qt::LeftButton, {}, at(2));
    EXPECT_EQ(log, (Log{"Down", "Click"})); // the selected node: no change

    log.clear();
    QTest::mouseClick(vp(), Qt::LeftButton, {}, at(5));
    EXPECT_EQ(log, (Log{"Down", "Change", "Click"}));
    EXPECT_EQ(view.selected(), 5);
}

TEST_F(TreeViewTest, ClickOnEmptySpaceKeepsTheSelection) {
    expandall();
    // Selecting by program emits Change as well, hence the clear that follows it before the click
    // is measured.
    view.select(1);
    log.clear();
    QTest::mouseClick(vp(), Qt::LeftButton, {}, empty());
    EXPECT_EQ(log, (Log{"Down", "Click"}));
    EXPECT_EQ(view.selected(), 1);

    // The indent left of a node is empty space too.
    log.clear();
    // x = 4 lies in the first indent column of d1's row, two levels left of its text. The click
    // must neither select d1 nor collapse the A1 branch that the column runs beside.
    QTest::mouseClick(vp(), Qt::LeftButton, {}, QPoint(4, at(2).y()));
    EXPECT_EQ(log, (Log{"Down", "Click"}));
    EXPECT_EQ(view.selected(), 1);
    EXPECT_TRUE(view.isexpanded(1));
}

// In Qt's single selection mode a Ctrl click on the selected item takes the selection away; this
// view treats it as a plain click.
TEST_F(TreeViewTest, CtrlClickDoesNotDeselect) {
    view.select(0);
    log.clear();
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::ControlModifier, at(0));
    EXPECT_EQ(log, (Log{"Down", "Click"}));
    EXPECT_EQ(view.selected(), 0);
}

TEST_F(TreeViewTest, RightClickOpensThePopupWithoutSelecting) {
    expandall();
    // Though the view is its parent, the menu lives on the stack. It is destroyed at the end of
    // the test body, before the fixture's view, and so leaves the parent's child list before the
    // view could delete it.
    QMenu menu(&view);
    menu.addAction(QStringLiteral("КОПІЯ"));
    view.setpopupmenu(&menu);
    bool opened = false;
    // Checked at the moment of the signal: the click is on node 3, yet the handler must still find
    // node 1 selected.
    QObject::connect(&view, &TTreeView::PopupAboutToOpen, [&] { EXPECT_EQ(view.selected(), 1); });
    auto* closer = new QTimer(&view);
    QObject::connect(closer, &QTimer::timeout, [&] {
        // The timer fires on each pass of the event loop until a popup is up. Whatever popup
        // appears is closed, so a wrong one fails the test through `opened` instead of leaving it
        // waiting.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = popup == &menu;
            popup->close();
        }
    });
    // Started before the click, because a menu run in its own event loop lets mouseClick return
    // only once the menu is closed.
    closer->start(0);
    view.select(1);
    log.clear();
    QTest::mouseClick(vp(), Qt::RightButton, {}, at(3));
    // The timer belongs to the view and outlives this body, while its lambda refers to locals, so
    // it must not fire after they are gone.
    closer->stop();
    EXPECT_TRUE(opened);
    EXPECT_EQ(log, (Log{"RightDown", "Popup"}));
    EXPECT_EQ(view.selected(), 1);
}

// The signal comes even with no menu set, which gives a handler the chance to react to the right
// click by itself. The node under the pointer stays unselected.
TEST_F(TreeViewTest, RightClickWithoutAPopupOnlyReports) {
    QTest::mouseClick(vp(), Qt::RightButton, {}, at(0));
    EXPECT_EQ(log, (Log{"RightDown", "Popup"}));
    EXPECT_EQ(view.selected(), -1);
}

// A middle click gives the press report and nothing on release: no Click, no Change and no popup.
TEST_F(TreeViewTest, MiddlePressReportsAndDoesNotSelect) {
    QTest::mouseClick(vp(), Qt::MiddleButton, {}, at(5));
    EXPECT_EQ(log, (Log{"OtherDown"}));
    EXPECT_EQ(view.selected(), -1);
}

TEST_F(TreeViewTest, KeyboardMovesTheSelectionWithoutClick) {
    expandall();
    // With nothing selected, the first Down goes to node 0. As all nodes are expanded, the next
    // two go to A1 and d1; with A collapsed the second would go to B, node 5.
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(log, (Log{"Change"}));
    EXPECT_EQ(view.selected(), 0);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(log, (Log{"Change", "Change", "Change"}));
    EXPECT_EQ(view.selected(), 2);
}

TEST_F(TreeViewTest, EnterAndSpaceClickTheSelectedNode) {
    expandall();
    view.select(1);
    log.clear();
    QTest::keyClick(&view, Qt::Key_Return);
    // Qt marks the Enter key of the number pad with KeypadModifier. That flag must not count as a
    // modifier, or this key would be no click.
    QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(log, (Log{"Click", "Click", "Click"}));
    // With a modifier they are no click, and never change the selection.
    QTest::keyClick(&view, Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(log, (Log{"Click", "Click", "Click"}));
    EXPECT_EQ(view.selected(), 1);
}

// Return is pressed in the editor, which is a child of the viewport. If it also reached the tree,
// finishing an edit would run whatever Click is connected to.
TEST_F(TreeViewTest, EnterThatEndsAnEditInPlaceIsNoClick) {
    expandall();
    view.setreadonly(false);
    view.select(1);
    log.clear();
    QTest::keyClick(&view, Qt::Key_F2);
    auto* editor = vp()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("A1 змінено"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits the edit queued
    EXPECT_EQ(view.text(1), QStringLiteral("A1 змінено"));
    // Checked after the queued commit has run, so neither the key nor the change of text may have
    // caused a Click or a Change.
    EXPECT_EQ(log, Log{});
    // Once the editor is closed, the same key sent to the view is a click again, so the
    // suppression does not outlast the edit.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(log, Log{"Click"});
}

// The first press and release act as a full click. The second press reports Down and DblClick, and
// its release adds no second Click.
TEST_F(TreeViewTest, DoubleClickClicksThenExpands) {
    // Only A is opened, so A1 is visible but still collapsed and the double click has something to
    // expand.
    view.setexpanded(0, true);
    QTest::mouseDClick(vp(), Qt::LeftButton, {}, at(1));
    EXPECT_EQ(log, (Log{"Down", "Change", "Click", "Down", "DblClick"}));
    EXPECT_EQ(view.selected(), 1);
    EXPECT_TRUE(view.isexpanded(1));

    log.clear();
    // On a node already selected the Change drops out, and the double click now collapses what it
    // expanded before.
    QTest::mouseDClick(vp(), Qt::LeftButton, {}, at(1));
    EXPECT_EQ(log, (Log{"Down", "Click", "Down", "DblClick"}));
    EXPECT_FALSE(view.isexpanded(1));

    // The next single click is a click again.
    log.clear();
    QTest::mouseClick(vp(), Qt::LeftButton, {}, at(1));
    EXPECT_EQ(log, (Log{"Down", "Click"}));
}

// Both clicks are reported although no node is under them. A is selected and collapsed, and it
// must stay collapsed: a double click toggles the node it hits, not the selected one.
TEST_F(TreeViewTest, DoubleClickOnEmptySpace) {
    view.select(0);
    log.clear();
    QTest::mouseDClick(vp(), Qt::LeftButton, {}, empty());
    EXPECT_EQ(log, (Log{"Down", "Click", "Down", "DblClick"}));
    EXPECT_EQ(view.selected(), 0);
    EXPECT_FALSE(view.isexpanded(0));
}

// When a Qt item view gains focus without a current item, it makes the first one current. Here
// that would look like a choice the user never made, so both the current index and the selection
// must stay unset.
TEST_F(TreeViewTest, FocusSelectsNothing) {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&view, &in);
    EXPECT_FALSE(view.currentIndex().isValid());
    EXPECT_EQ(view.selected(), -1);
    EXPECT_TRUE(log.empty());
}

TEST_F(TreeViewTest, DraggingOverNodesKeepsTheSelection) {
    expandall();
    // The press selects node 1. In a plain Qt view the selection would follow the pointer from
    // here on.
    QTest::mousePress(vp(), Qt::LeftButton, {}, at(1));
    for (int i : {2, 3, 4, 5})
        QTest::mouseMove(vp(), at(i));
    EXPECT_EQ(view.selected(), 1);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, at(5));
    EXPECT_EQ(view.selected(), 1);
    // The release is over node 5, yet there is one Click and no second Change: the click belongs
    // to the node selected by the press.
    EXPECT_EQ(log, (Log{"Down", "Change", "Click"}));
    ASSERT_GE(moves.size(), 4u); // Qt may add a move to the press point
    // Counting from the end skips a possible extra first move: with five moves recorded, entries 1
    // to 4 are checked.
    for (size_t i = moves.size() - 4; i < moves.size(); ++i)
        EXPECT_EQ(moves[i].buttons, Qt::MouseButtons(Qt::LeftButton));
    EXPECT_EQ(moves.back().pos, at(5));
}

TEST_F(TreeViewTest, MovesReportButtonsAndKeys) {
    // The event is built by hand because QTest::mouseMove takes neither buttons nor modifiers. The
    // button of a move is NoButton; those held down go into the next argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(at(0)), vp()->mapToGlobal(QPointF(at(0))),
                     Qt::NoButton, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
    QApplication::sendEvent(vp(), &move);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].buttons, Qt::MouseButtons(Qt::RightButton));
    EXPECT_EQ(moves[0].shift, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(moves[0].pos, at(0));
    EXPECT_EQ(view.selected(), -1);

    QTest::mouseMove(vp(), at(5)); // no button: still reported
    // Qt drops moves with no button held for a widget that does not track the mouse, so this
    // second entry also shows that tracking is on.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].buttons, Qt::MouseButtons(Qt::NoButton));
}

TEST_F(TreeViewTest, SelectByProgram) {
    view.select(3); // inside collapsed nodes: they open
    EXPECT_EQ(log, (Log{"Change"}));
    EXPECT_EQ(view.selected(), 3);
    EXPECT_TRUE(view.isexpanded(0));
    EXPECT_TRUE(view.isexpanded(1));

    // Selecting the selected node again is silent, so the log still holds the one Change from
    // before.
    view.select(3);
    EXPECT_EQ(log, (Log{"Change"}));

    // -1 means no node. It counts as a change and clears Qt's current index too, so keyboard and
    // focus have no leftover position.
    view.select(-1);
    EXPECT_EQ(log, (Log{"Change", "Change"}));
    EXPECT_EQ(view.selected(), -1);
    EXPECT_FALSE(view.currentIndex().isValid());
    // There are seven nodes, so 6 is the last valid index and 7 is refused with an exception.
    EXPECT_THROW(view.select(7), Error);
}

TEST_F(TreeViewTest, CollapsingAroundTheSelectionSelectsTheCollapsedNode) {
    // Selecting d1 opens A and A1 on the way, which is what makes collapsing A hide the selection.
    view.select(2);
    log.clear();
    view.setexpanded(0, false);
    // The selection moves from the hidden d1 up to A, the node that was collapsed, and not to its
    // direct parent A1. It is reported as a single Change.
    EXPECT_EQ(view.selected(), 0);
    EXPECT_EQ(log, (Log{"Change"}));

    view.select(6);
    // B1 is hidden with its root B, so the selection goes to node 5.
    view.collapseall();
    EXPECT_EQ(view.selected(), 5);
    EXPECT_FALSE(view.isexpanded(5));
}

TEST_F(TreeViewTest, AssignClearsSelectionAndExpansion) {
    expandall();
    QTest::mouseClick(vp(), Qt::LeftButton, {}, at(3));
    ASSERT_EQ(view.selected(), 3);
    log.clear();

    TreeData other = sample();
    // B, node 5, is the parent of the last node, so a child can still be added to it. It becomes
    // node 7 and makes the count differ from the old tree.
    other.add(5, QStringLiteral("B2"));
    view.assign(std::move(other));
    EXPECT_EQ(view.count(), 8);
    EXPECT_EQ(view.selected(), -1);
    EXPECT_FALSE(view.currentIndex().isValid());
    for (int i = 0; i < view.count(); ++i)
        EXPECT_FALSE(view.isexpanded(i)) << i;
    // Loading other nodes drops the selection without a Change, so a handler is not called for a
    // node that no longer exists.
    EXPECT_TRUE(log.empty());
    // d1 and d2 share picture 3 while unselected. Were d2 still treated as selected, its selected
    // picture of -1 would make icon(3) zero.
    EXPECT_EQ(icon(3), icon(2)); // the old selection's picture is not left behind

    // Node 5 is a root and so visible though everything is collapsed again. The click shows that
    // the new nodes can be selected as usual.
    QTest::mouseClick(vp(), Qt::LeftButton, {}, at(5));
    EXPECT_EQ(log, (Log{"Down", "Change", "Click"}));
    EXPECT_EQ(view.selected(), 5);

    view.clear();
    EXPECT_EQ(view.count(), 0);
    EXPECT_EQ(view.selected(), -1);
    EXPECT_EQ(view.model()->rowCount(), 0);
}

TEST_F(TreeViewTest, NodesReportLevelParentAndText) {
    struct Case {
        int index, level, parent;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, -1, "A"}, {1, 1, 0, "A1"}, {2, 2, 1, "d1"}, {3, 2, 1, "d2"},
        {4, 1, 0, "A2"}, {5, 0, -1, "B"}, {6, 1, 5, "B1"},
    };
    ASSERT_EQ(view.count(), 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(view.level(c.index), c.level);
        EXPECT_EQ(view.parentof(c.index), c.parent);
        EXPECT_EQ(view.text(c.index), QString::fromUtf8(c.text));
        EXPECT_EQ(view.model()->data(view.modelindex(c.index), Qt::DisplayRole).toString(),
                  view.text(c.index));
        // modelindex and indexof are each other's inverse for every node of the table.
        EXPECT_EQ(view.indexof(view.modelindex(c.index)), c.index);
    }
    for (int bad : {-1, 7})
        EXPECT_THROW(view.text(bad), Error) << bad;
    // Reading a node outside the range throws, while asking for its model index gives an invalid
    // one, as Qt models do.
    EXPECT_FALSE(view.modelindex(7).isValid());
    EXPECT_EQ(view.indexof(QModelIndex()), -1);
}

TEST_F(TreeViewTest, TheSelectedNodeShowsItsSelectedImage) {
    const qint64 page = icon(2);
    ASSERT_NE(page, 0);
    EXPECT_EQ(icon(3), page);
    EXPECT_EQ(icon(6), 0); // picture 42 does not exist

    // The spy is set up before the selection changes, as it records only signals sent after its
    // creation.
    QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);
    view.select(2);
    const qint64 magnified = icon(2);
    EXPECT_NE(magnified, 0);
    EXPECT_NE(magnified, page);
    EXPECT_FALSE(changed.isEmpty()); // the view repaints it

    // Node 2 returns to its normal picture as soon as the selection leaves it, and node 3 loses
    // its own.
    view.select(3);
    EXPECT_EQ(icon(2), page);
    EXPECT_EQ(icon(3), 0); // selected image -1: none
    view.select(0);
    EXPECT_EQ(icon(3), page);
    // A and B both have picture 0, so they differ here only because A is selected and shows
    // picture 9.
    EXPECT_NE(icon(0), icon(5));
}

TEST_F(TreeViewTest, TextsAreReadOnlyUnlessAllowed) {
    view.select(1);
    QTest::keyClick(&view, Qt::Key_F2);
    EXPECT_EQ(view.findChild<QLineEdit*>(), nullptr);
    // Refusing the editor is not enough: the model itself must reject a write while the texts are
    // read-only.
    EXPECT_FALSE(view.model()->setData(view.modelindex(1), QStringLiteral("x"), Qt::EditRole));
    EXPECT_EQ(view.text(1), QStringLiteral("A1"));

    view.setreadonly(false);
    QTest::keyClick(&view, Qt::Key_F2);
    auto* editor = view.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Нова"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits through a queued call
    EXPECT_EQ(view.text(1), QStringLiteral("Нова"));
    // The edit has to reach the stored nodes too, not just what the view displays.
    EXPECT_EQ(view.data().text(1), QStringLiteral("Нова"));
}

TEST_F(TreeViewTest, ASharingViewShowsTheNodesAndKeepsItsEditsToItself) {
    TTreeView other;
    // The tester is attached before the nodes are shared, so it checks the model through that
    // reset as well. In Fatal mode an inconsistency aborts the run. It is owned by the view and
    // goes with it.
    new QAbstractItemModelTester(other.model(),
                                 QAbstractItemModelTester::FailureReportingMode::Fatal, &other);
    other.setreadonly(false);
    other.share(view);
    ASSERT_EQ(other.count(), view.count());
    for (int i = 0; i < view.count(); ++i) {
        EXPECT_EQ(other.text(i), view.text(i));
        EXPECT_EQ(other.parentof(i), view.parentof(i));
        EXPECT_EQ(other.modelindex(i).row(), view.modelindex(i).row());
    }
    EXPECT_EQ(other.model()->rowCount(other.modelindex(1)), 2);

    // Pictures by level replace the nodes' own, in the sharing view only.
    other.setimagesbylevel([](int level) { return std::pair(level * 2, level * 2 + 1); });
    // d1 is at level 2 and gets 2 * 2 = 4; B1 is at level 1 and its selected picture is 1 * 2 + 1
    // = 3. The shared view still answers with the nodes' own 3 and 9.
    EXPECT_EQ(other.image(2), 4);
    EXPECT_EQ(other.selectedimage(6), 3);
    EXPECT_EQ(view.image(2), 3);
    EXPECT_EQ(view.selectedimage(0), 9);

    EXPECT_TRUE(other.model()->setData(other.modelindex(1), QStringLiteral("Нова"), Qt::EditRole));
    EXPECT_EQ(other.text(1), QStringLiteral("Нова"));
    EXPECT_EQ(view.text(1), QStringLiteral("A1")) << "an edit there never reaches the nodes shared";

    // A load of the shared view leaves the sharing one as it was.
    other.share(view);
    TreeData one;
    one.add(-1, QStringLiteral("C"));
    view.assign(std::move(one));
    // The sharing view still has seven nodes under two roots, so it keeps the old nodes alive
    // after the other view has replaced its own.
    ASSERT_EQ(other.count(), 7);
    EXPECT_EQ(other.text(6), QStringLiteral("B1"));
    EXPECT_EQ(other.model()->rowCount(), 2);
    EXPECT_EQ(view.count(), 1);
    EXPECT_EQ(view.model()->rowCount(), 1);
    view.setreadonly(false);
    // After the load the views have nothing in common, so an edit of the new root must not show up
    // in the other view.
    EXPECT_TRUE(view.model()->setData(view.modelindex(0), QStringLiteral("D"), Qt::EditRole));
    EXPECT_EQ(other.text(0), QStringLiteral("A"));
}

TEST_F(TreeViewTest, LinesJoinNodesButNotRoots) {
    expandall();
    const QColor line = view.palette().color(QPalette::Mid);
    // One picture of the whole viewport serves all checks. Its pixels are addressed with widget
    // coordinates, so one image pixel must stand for one widget pixel.
    const QImage image = view.viewport()->grab().toImage();
    const int indent = view.indentation();
    // Whether column k (under the nodes of level k) has dots in row i, above
    // or below the row's middle.
    auto dots = [&](int i, int k, bool below) {
        const QRect r = view.visualRect(view.modelindex(i));
        // The horizontal connector is drawn at the row's middle. Two pixels on each side are left
        // out, or it would count as a vertical line in both halves.
        const int y0 = below ? r.center().y() + 2 : r.top(); // past the connector
        const int y1 = below ? r.bottom() : r.center().y() - 2;
        for (int y = y0; y <= y1; ++y)
            for (int x = k * indent; x < (k + 1) * indent; ++x)
                if (image.pixel(x, y) == line.rgb()) return true;
        return false;
    };
    EXPECT_TRUE(dots(1, 0, false));  // A1 hangs from A
    EXPECT_TRUE(dots(1, 0, true));   // and A2 follows it
    EXPECT_TRUE(dots(2, 0, true));   // A's line passes d1 on its way to A2
    EXPECT_TRUE(dots(2, 1, false));  // d1 hangs from A1
    EXPECT_FALSE(dots(3, 1, true));  // d2 is A1's last child
    EXPECT_FALSE(dots(4, 0, true));  // A2 is A's last child
    EXPECT_FALSE(dots(5, 0, false)); // nothing joins the roots
    EXPECT_FALSE(dots(6, 0, true));
}

TEST(TreeModel, RowsMatchThePreOrder) {
    // A random tree of 2,000 nodes, checked against the pre-order it came from.
    std::mt19937 random(7);
    TreeData tree;
    std::vector<int> path; // the last node and its ancestors
    for (int i = 0; i < 2000; ++i) {
        // How many levels to leave, from 0 to the whole path. With the path {0, 4, 5}, 0 makes the
        // next node a child of 5, 1 a child of 4, and 3 a new root.
        const int up = int(random() % (path.size() + 1));
        path.resize(path.size() - size_t(std::min<int>(up, int(path.size()))));
        path.push_back(tree.add(path.empty() ? -1 : path.back(), QString::number(i)));
    }
    TTreeView view;
    // Attached before the nodes are assigned, so the tester sees the model change from empty to
    // full.
    new QAbstractItemModelTester(view.model(),
                                 QAbstractItemModelTester::FailureReportingMode::Fatal, &view);
    view.assign(tree);

    // Slot 0 collects the roots, whose parent is -1, and slot p + 1 the children of node p.
    // Filling it in index order gives the children in the order their rows must have.
    std::vector<std::vector<int>> children(size_t(tree.size()) + 1);
    for (int i = 0; i < tree.size(); ++i)
        children[size_t(tree[i].parent + 1)].push_back(i);
    const QAbstractItemModel* model = view.model();
    // Starting at -1 covers the roots: modelindex(-1) is the invalid index, which Qt uses for the
    // top level.
    for (int i = -1; i < tree.size(); ++i) {
        const QModelIndex parent = view.modelindex(i);
        const auto& kids = children[size_t(i + 1)];
        ASSERT_EQ(model->rowCount(parent), int(kids.size())) << i;
        for (size_t row = 0; row < kids.size(); ++row) {
            // Each child is reached by row and led back to its node, its row and its parent, then
            // reached again from its node, so both directions must agree.
            const QModelIndex child = model->index(int(row), 0, parent);
            ASSERT_EQ(view.indexof(child), kids[row]);
            ASSERT_EQ(child.row(), int(row));
            ASSERT_EQ(model->parent(child), parent);
            ASSERT_EQ(view.modelindex(kids[row]), child);
        }
        // The row just past the last child must give an invalid index; for a leaf that is row 0.
        EXPECT_FALSE(model->index(int(kids.size()), 0, parent).isValid());
    }
}

TEST(TreeData, AddKeepsThePreOrder) {
    TreeData t;
    const int a = t.add(-1, QStringLiteral("a"));
    const int b = t.add(a, QStringLiteral("b"));
    t.add(b, QStringLiteral("c"));
    EXPECT_EQ(t.add(a, QStringLiteral("d")), 3); // an ancestor of the last node
    EXPECT_EQ(t[3].level, 1);
    EXPECT_EQ(t[3].parent, 0);
    // Adding d closed b's branch. A further child of b would have to go before d and shift its
    // index, so it is refused.
    EXPECT_THROW(t.add(b, QStringLiteral("late child of b")), std::invalid_argument);
    EXPECT_THROW(t.add(9, QStringLiteral("no such parent")), std::invalid_argument);
    EXPECT_THROW(t.add(-2, QStringLiteral("no such parent")), std::invalid_argument);
    // The three refused calls have left nothing behind, and the next node gets index 4.
    EXPECT_EQ(t.size(), 4);
    EXPECT_EQ(t.add(-1, QStringLiteral("e"), 3, 4), 4);
    EXPECT_EQ(t[4].image, 3);
    EXPECT_EQ(t[4].selectedimage, 4);
}

namespace {

TEST(TreeViewSnapshot, KeepsTheTextItIsGivenWhileTheNodesStay) {
    TTreeView view;
    view.assign(sample());
    // Loading nodes alone gives the view no text; it has one only after being handed it.
    EXPECT_FALSE(view.snapshottext());
    const QByteArray text = snapshottext(sample());
    view.setsnapshottext(text);
    ASSERT_TRUE(view.snapshottext());
    EXPECT_EQ(*view.snapshottext(), text);
    EXPECT_EQ(view.snapshottext()->constData(), text.constData()) << "shared, not copied";
    EXPECT_TRUE(view.snapshotisplain());
    // The second literal is split because a hex escape takes all hex digits that follow, and the A
    // would become part of it.
    for (const QByteArray& changed : {QByteArray("A?\r\n"), QByteArray("\xA0"
                                                                       "A\r\n")}) {
        view.setsnapshottext(changed);
        EXPECT_FALSE(view.snapshotisplain());
    }
    // The original text is put back, so the next check starts from a view that holds one.
    view.setsnapshottext(text);

    // An edit in place changes the nodes: the text no longer stands for them.
    view.setreadonly(false);
    view.model()->setData(view.modelindex(1), QStringLiteral("A1 змінено"));
    EXPECT_FALSE(view.snapshottext());

    view.setsnapshottext(text);
    // Equal nodes are loaded, and the text is dropped all the same: any load ends its validity,
    // without a comparison.
    view.assign(sample());
    EXPECT_FALSE(view.snapshottext());
    // With no text held the answer is false, so a caller need not ask for the text first.
    EXPECT_FALSE(view.snapshotisplain());
}

} // namespace
