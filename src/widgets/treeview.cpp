// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/treeview.h"

#include "platform/errors.h"
#include "widgets/treemodel.h"

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace widgets {

// Shows a tree whose nodes are addressed by absolute pre-order index, and turns Qt's selection,
// mouse and keyboard events into the view's own signals. The nodes and pictures live in the
// TreeModel; modelindex() and indexof() translate between numbers and Qt's indexes. A step that
// moves the selection raises m_batch, which silences onselection(); afterwards syncselection()
// compares selected() with m_lastselected and emits Change at most once. The mouse handlers share
// flags that pair each left release with its press or double-click.
TTreeView::TTreeView(QWidget* parent) : QTreeView(parent), m_model(new TreeModel(this)) {
    setModel(m_model);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setIndentation(19);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);
    // Without tracking, Qt sends moves only while a button is held, and MouseMove must also report
    // the others.
    setMouseTracking(true);

    // The selection stays as visible as with the focus.
    QPalette p = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);

    // These connections must follow setModel(), which gives the view a new selection model. Both
    // signals are needed because selected() depends on the current index as well as on the
    // selection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { onselection(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { onselection(); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { oncollapsed(index); });
}

TTreeView::~TTreeView() = default;

// A press or double-click begun on the old nodes is forgotten first, so its release is not passed
// on to QTreeView. The batch covers the selection signals raised while the model swaps its nodes.
platform::TreeData TTreeView::assign(platform::TreeData data) {
    m_afterdouble = false;
    m_pressforwarded = false;
    {
        QScopedValueRollback<int> batch(m_batch, m_batch + 1);
        data = m_model->assign(std::move(data));
    }
    // If node 5 was selected before the load, selecting the new node 5 must still count as a
    // change; a stale 5 here would compare equal and stay silent.
    m_lastselected = -1; // a load reports no Change
    return data;
}

void TTreeView::share(const TTreeView& other) {
    m_afterdouble = false;
    m_pressforwarded = false;
    {
        QScopedValueRollback<int> batch(m_batch, m_batch + 1);
        m_model->share(*other.m_model);
    }
    m_lastselected = -1;
}

void TTreeView::clear() {
    assign(platform::TreeData());
}
const platform::TreeData& TTreeView::data() const {
    return m_model->tree();
}
int TTreeView::count() const {
    return m_model->count();
}

// Scans the whole text for the two bytes; a caller that already knows the answer spares this with
// the other overload.
void TTreeView::setsnapshottext(const QByteArray& text) {
    setsnapshottext(text, !text.contains('?') && !text.contains('\xA0'));
}

void TTreeView::setsnapshottext(const QByteArray& text, bool plain) {
    m_model->setsnapshot(text, plain);
}

std::optional<QByteArray> TTreeView::snapshottext() const {
    return m_model->snapshot();
}

bool TTreeView::snapshotisplain() const {
    return m_model->snapshotplain();
}

// A current index alone is not enough: Qt can have a current node that is not selected, and that
// gives -1.
int TTreeView::selected() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current)) return -1;
    return indexof(current);
}

// Any number but -1 is checked before anything moves, so a bad one throws and leaves the selection
// as it was.
void TTreeView::select(int index) {
    if (index != -1) checkindex(index);
    {
        QScopedValueRollback<int> batch(m_batch, m_batch + 1);
        if (index < 0) {
            selectionModel()->clearSelection();
            selectionModel()->clearCurrentIndex();
        } else {
            // Opens every ancestor up to the root, since a node under a collapsed one has no
            // visible row to scroll to.
            for (int a = parentof(index); a >= 0; a = parentof(a))
                expand(modelindex(a));
            const QModelIndex mi = modelindex(index);
            selectionModel()->setCurrentIndex(mi, QItemSelectionModel::ClearAndSelect);
            scrollTo(mi);
        }
    }
    // Inside a larger step, such as a double-click that collapses a node, the outer handler
    // reports the change once it is done.
    if (m_batch == 0) syncselection();
}

int TTreeView::level(int index) const {
    checkindex(index);
    return data()[index].level;
}

int TTreeView::parentof(int index) const {
    checkindex(index);
    return data()[index].parent;
}

QString TTreeView::text(int index) const {
    checkindex(index);
    return data().text(index).toString();
}

bool TTreeView::isexpanded(int index) const {
    checkindex(index);
    return isExpanded(modelindex(index));
}

void TTreeView::setexpanded(int index, bool expanded) {
    checkindex(index);
    setExpanded(modelindex(index), expanded);
}

void TTreeView::collapseall() {
    collapseAll(); // raises no collapsed(), so move a hidden selection here
    int s = selected();
    // A root stays visible when everything is collapsed, so only a deeper selection climbs to its
    // root.
    if (s < 0 || level(s) == 0) return;
    while (parentof(s) >= 0)
        s = parentof(s);
    select(s);
}

void TTreeView::setimages(QList<QIcon> images) {
    m_model->setimages(std::move(images));
    // The model's setter only stores the list and notifies no view, so the repaint is asked for
    // here.
    viewport()->update();
}

void TTreeView::setimagesbylevel(ImagesByLevel bylevel) {
    m_model->setimagesbylevel(bylevel);
    viewport()->update();
}

int TTreeView::image(int index) const {
    checkindex(index);
    return m_model->imageof(index, false);
}

int TTreeView::selectedimage(int index) const {
    checkindex(index);
    return m_model->imageof(index, true);
}

const QList<QIcon>& TTreeView::images() const {
    return m_model->images();
}

// The menu is not owned; m_popup is a QPointer and becomes null if the menu is deleted elsewhere.
void TTreeView::setpopupmenu(QMenu* menu) {
    m_popup = menu;
}

void TTreeView::setreadonly(bool readonly) {
    m_model->seteditable(!readonly);
    setEditTriggers(readonly
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

// Out of range gives an invalid index instead of the error checkindex() throws.
QModelIndex TTreeView::modelindex(int index) const {
    if (index < 0 || index >= count()) return {};
    return m_model->indexat(index);
}

// The internal id is the absolute index that TreeModel::indexat() stored; an index of another
// model gives -1.
int TTreeView::indexof(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != m_model) return -1;
    return int(index.internalId());
}

// With 3 nodes, 0 to 2 pass while -1 and 3 throw; in an empty tree every number throws.
void TTreeView::checkindex(int index) const {
    if (index < 0 || index >= count())
        throw platform::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TTreeView::syncselection() {
    const int s = selected();
    if (s == m_lastselected) return;
    // Stored before the signal, so a slot that calls select() compares with the new state and the
    // same change is not reported twice.
    m_lastselected = s;
    m_model->setselected(s);
    emit Change();
}

void TTreeView::onselection() {
    if (m_batch == 0) syncselection();
}

// Climbs from the selected node's parent. With node 4 under 3 under 0, collapsing 0 selects 0 and
// collapsing 3 selects 3; collapsing 4 itself changes nothing. select() opens only the ancestors
// of the node it is given, so the collapsed node stays collapsed.
void TTreeView::oncollapsed(const QModelIndex& index) {
    const int collapsed = indexof(index);
    const int s = selected();
    if (collapsed < 0 || s < 0) return;
    for (int a = parentof(s); a >= 0; a = parentof(a))
        if (a == collapsed) {
            select(collapsed);
            return;
        }
}

bool TTreeView::onnode(const QPoint& pos) const {
    // The indent left of a node counts as empty space: no hidden expand
    // buttons there, and no selection.
    const QModelIndex index = indexAt(pos);
    return index.isValid() && visualRect(index).contains(pos);
}

void TTreeView::mousePressEvent(QMouseEvent* event) {
    if (m_indouble) { // QTreeView treats a double-click on a new node as a press
        QTreeView::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Emitted before QTreeView sees the press, so a slot still finds the old selection.
    emit MouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
    event->accept();
    if (event->button() == Qt::RightButton) m_rightpress = pos;
    // Only the left button selects; a right press must keep the selection.
    if (event->button() != Qt::LeftButton) return;
    // A new press starts a new click, even if the release of an earlier double-click never
    // arrived.
    m_afterdouble = false;
    m_pressforwarded = onnode(pos);
    if (!m_pressforwarded) return; // empty space keeps the selection
    {
        QScopedValueRollback<int> batch(m_batch, m_batch + 1);
        QTreeView::mousePressEvent(event);
    }
    syncselection();
}

void TTreeView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // The exchange clears the press before the menu opens, because the menu runs its own event
    // loop and further events may arrive meanwhile.
    if (event->button() == Qt::RightButton && std::exchange(m_rightpress, std::nullopt))
        openpopup(event->globalPosition().toPoint());
    if (event->button() != Qt::LeftButton) return;
    // QTreeView gets a release only if it got the press, so it never handles half a click.
    if (std::exchange(m_pressforwarded, false)) {
        {
            QScopedValueRollback<int> batch(m_batch, m_batch + 1);
            QTreeView::mouseReleaseEvent(event);
        }
        syncselection();
    }
    // A double-click arrives as press, release, double-click, release: the first release emits
    // Click, the double-click DblClick, and the last release nothing.
    if (std::exchange(m_afterdouble, false)) return;
    emit Click();
}

// Qt sends this event in place of the second press, so MouseDown is emitted here too.
void TTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    m_afterdouble = true;
    m_pressforwarded = onnode(pos);
    if (m_pressforwarded) {
        {
            QScopedValueRollback<int> batch(m_batch, m_batch + 1);
            // QTreeView may call mousePressEvent() from its double-click handling; the flag sends
            // that call straight through, without a second MouseDown.
            QScopedValueRollback<bool> indouble(m_indouble, true);
            QTreeView::mouseDoubleClickEvent(event); // expands or collapses
        }
        // Collapsing may have moved the selection to the collapsed node; that Change comes before
        // DblClick.
        syncselection();
    }
    emit DblClick();
}

// After a right press at (50, 50), moving to (59, 59) still leaves a click, while reaching x 60 or
// y 60 makes it a drag. Moving back does not restore the click.
void TTreeView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // A right press moved as far as a drag starts is a drag, not a click.
    if (m_rightpress && (!(event->buttons() & Qt::RightButton) ||
                         std::abs(pos.x() - m_rightpress->x()) >= dragdistance ||
                         std::abs(pos.y() - m_rightpress->y()) >= dragdistance))
        m_rightpress.reset();
    emit MouseMove(event->buttons(), event->modifiers(), pos.x(), pos.y());
    // With a button held QTreeView would drag-select.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void TTreeView::focusInEvent(QFocusEvent* event) {
    // QAbstractItemView would make the first node current on focus.
    QAbstractScrollArea::focusInEvent(event);
    // Bypassing QAbstractItemView's handler also skips its repaint.
    viewport()->update();
}

void TTreeView::keyPressEvent(QKeyEvent* event) {
    // Enter and Space click the selected node, so a window that acts on a
    // click can be worked from the keyboard.
    // Not the Enter that ends an edit in place: the editor passes it on.
    const int key = event->key();
    // The keypad's Enter carries KeypadModifier, so that bit is ignored; with Shift, Ctrl or Alt
    // the key goes to QTreeView. Click is emitted even when nothing is selected, so slots must
    // allow for selected() being -1.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        state() != QAbstractItemView::EditingState) {
        event->accept();
        emit Click();
        return;
    }
    {
        QScopedValueRollback<int> batch(m_batch, m_batch + 1);
        QTreeView::keyPressEvent(event);
    }
    if (m_batch == 0) syncselection();
}

QItemSelectionModel::SelectionFlags TTreeView::selectionCommand(const QModelIndex& index,
                                                                const QEvent* event) const {
    // Ctrl+click and Ctrl+Space would deselect; a tree always keeps its node.
    const QItemSelectionModel::SelectionFlags command = QTreeView::selectionCommand(index, event);
    // The whole command is dropped, not just the one bit. ClearAndSelect has neither bit and
    // passes unchanged.
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

void TTreeView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // The mouse's menu waits for the right release (a right press may start a
    // drag); Qt sends this one at the press on this platform.
    if (event->reason() == QContextMenuEvent::Mouse) return;
    // From the keyboard the menu opens under the selected node; with none selected the event's own
    // position serves.
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard && selected() >= 0)
        at = viewport()->mapToGlobal(visualRect(modelindex(selected())).bottomLeft());
    openpopup(at);
}

// The signal comes first so that slots can prepare the menu, or set another, before m_popup is
// read; exec() returns only when the menu closes.
void TTreeView::openpopup(const QPoint& globalpos) {
    emit PopupAboutToOpen();
    if (m_popup) m_popup->exec(globalpos);
}

// Draws dotted lines in place of QTreeView's branches and expand arrows, as the base method is not
// called. The dots of one row are collected first and painted together: the node's own connector,
// then a full-height line for each ancestor below the roots that has a later sibling.
void TTreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    const int i = indexof(index);
    if (i < 0) return;
    const platform::TreeData& tree = data();
    const int depth = tree[i].level;
    if (depth == 0) return; // no lines at the roots
    const int indent = indentation();
    const bool rtl = isRightToLeft();
    const int top = rect.top();
    const int bottom = rect.bottom();
    const int middle = top + rect.height() / 2;
    // Column k lies under the nodes of level k.
    auto columnleft = [&](int k) {
        // With an indent of 19 and the rect starting at 0, column 1 starts at 19. Right to left,
        // columns count from the right edge: if that is 99, column 0 covers 81 to 99.
        return rtl ? rect.right() + 1 - (k + 1) * indent : rect.left() + k * indent;
    };

    // Dots on a checkerboard of the viewport, so the lines of adjacent rows join.
    QList<QPoint> dots;
    auto vertical = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            if (((x + y) & 1) == 0) dots.append(QPoint(x, y));
    };
    auto horizontal = [&](int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x)
            if (((x + y) & 1) == 0) dots.append(QPoint(x, y));
    };

    // The node's own connector in its parent's column.
    // Lines run down the middle of the parent's picture.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // With a margin of 3, icons 16 wide and an indent of 19, the offset is 3 + 8 = 11. The limit
    // of indent - 2 leaves at least one pixel for the horizontal part, and the inner max keeps
    // clamp's upper bound from falling below its lower one.
    const int offset = std::clamp(margin + iconSize().width() / 2, 0, std::max(0, indent - 2));
    const int left = columnleft(depth - 1);
    const int centre = rtl ? left + indent - 1 - offset : left + offset;
    // The last child's line stops at the middle and forms a corner; otherwise it runs on to the
    // next row.
    vertical(centre, top, m_model->hasnextsibling(i) ? bottom : middle);
    if (rtl)
        horizontal(middle, left, centre - 1);
    else
        horizontal(middle, centre + 1, left + indent - 1);
    // The lines that pass by: an ancestor with a later sibling.
    for (int a = tree[i].parent; a >= 0 && tree[a].level >= 1; a = tree[a].parent)
        if (m_model->hasnextsibling(a))
            vertical(rtl ? columnleft(tree[a].level - 1) + indent - 1 - offset
                         : columnleft(tree[a].level - 1) + offset,
                     top, bottom);

    // Saved and restored so the pen does not leak into whatever is painted next; width 0 is a
    // cosmetic pen, one pixel wide at any scale.
    painter->save();
    painter->setPen(QPen(palette().color(QPalette::Mid), 0));
    painter->drawPoints(dots.constData(), int(dots.size()));
    painter->restore();
}

} // namespace widgets
