// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tree view of the catalog windows: a QTreeView over a model whose rows are
// a pre-order node vector (absolute index = position), fast at 100,000 nodes.
//
// Events, as the windows rely on them:
//   Change    the selection changed (click, keyboard or program)
//   Click     every left click, after the selection change it causes, also on
//             the selected node or on empty space; and Enter or Space, a click
//             from the keyboard on the selected node
//   DblClick  a left double-click, after the first click's Change and Click
//   MouseDown any button going down (x, y in client coordinates)
//   MouseMove every movement, with the buttons and modifier keys held
// A right-click never selects; it opens the popup menu, if one is set.
// Nothing is selected after a load, and focus alone selects nothing. A load
// (assign, clear) raises no Change. Collapsing a node that holds the selected
// node selects the collapsed node, so the selection never hides.
#include "platform/treedata.h"

#include <QPointer>
#include <QTreeView>
#include <optional>
#include <utility>

class QMenu;

namespace widgets {

class TreeModel;

// The pictures {image, selected image} a node of `level` shows.
using ImagesByLevel = std::pair<int, int> (*)(int level);

class TTreeView : public QTreeView {
    Q_OBJECT
  public:
    explicit TTreeView(QWidget* parent = nullptr);
    ~TTreeView() override;

    // Replaces every node; nothing is selected and every node is collapsed.
    // Returns the nodes it replaced, so a reload can reuse their storage.
    platform::TreeData assign(platform::TreeData data);
    // Shows the nodes of `other` as they are now, sharing them and their index
    // instead of copying: an edit here copies them first and never reaches
    // `other`, and a later load of `other` leaves these as they are. Nothing
    // is selected and every node is collapsed.
    void share(const TTreeView& other);
    void clear();
    const platform::TreeData& data() const;
    int count() const;

    // The snapshot text of the nodes as their load wrote it to the snapshot
    // file, kept (shared, not copied) until the nodes change; nothing before.
    void setsnapshottext(const QByteArray& text);
    // The same, with snapshotisplain() already known (from how it was made).
    void setsnapshottext(const QByteArray& text, bool plain);
    std::optional<QByteArray> snapshottext() const;
    // The kept text holds no '?' and no no-break space, the only bytes a text
    // can change into on the way: it reads back as the nodes' own texts.
    bool snapshotisplain() const;

    // The selected node's absolute index, or -1.
    int selected() const;
    void select(int index); // -1 clears the selection
    int level(int index) const;
    int parentof(int index) const;
    QString text(int index) const;

    bool isexpanded(int index) const;
    void setexpanded(int index, bool expanded);
    void collapseall();

    // Pictures by image number, as an image list.
    void setimages(QList<QIcon> images);
    const QList<QIcon>& images() const;
    // Pictures by level instead of the nodes' own (nullptr: the nodes' own).
    void setimagesbylevel(ImagesByLevel bylevel);
    // The picture the node shows, unselected and selected.
    int image(int index) const;
    int selectedimage(int index) const;
    // The menu opens at a right release (or from the keyboard), after
    // PopupAboutToOpen; a right press moved dragdistance pixels along either
    // axis before its release is a drag and opens nothing.
    void setpopupmenu(QMenu* menu);
    static constexpr int dragdistance = 10;
    // Editable node texts (read-only by default).
    void setreadonly(bool readonly);

    QModelIndex modelindex(int index) const;
    int indexof(const QModelIndex& index) const;

  signals:
    void Change();
    void Click();
    void DblClick();
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void PopupAboutToOpen();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags
    selectionCommand(const QModelIndex& index, const QEvent* event = nullptr) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;

  private:
    // Qt moves the current index and the selection in two steps; Change is
    // raised once, after the whole step, from what selected() then says.
    void syncselection();
    void onselection();
    void oncollapsed(const QModelIndex& index);
    bool onnode(const QPoint& pos) const;
    void checkindex(int index) const;
    void openpopup(const QPoint& globalpos);

    TreeModel* m_model;
    QPointer<QMenu> m_popup;
    bool m_afterdouble = false;    // the next left release ends a double-click
    bool m_pressforwarded = false; // the left press went to QTreeView
    bool m_indouble = false;       // inside QTreeView's double-click handling
    int m_batch = 0;               // selection steps in progress
    int m_lastselected = -1;       // selected() as last reported by Change
    // A right press opens the menu at its release, unless it became a drag.
    std::optional<QPoint> m_rightpress;
};

} // namespace widgets
