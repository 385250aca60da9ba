// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file drop target of a tree view: files dragged in from another
// application (a text/uri-list, as every file manager offers them) may be
// dropped onto the nodes that `accepts` allows, as a copy.
//
// Over other nodes the drop is refused, and the tree opens a collapsed node
// that the pointer rests on (to reach the nodes below it). A drag that starts
// in this program (a document dragged out of the tree) is never taken in.
#include <QObject>
#include <QStringList>
#include <functional>

class QDropEvent;
class QMimeData;

namespace widgets {

class TTreeView;

class TFileDropTarget : public QObject {
    Q_OBJECT
  public:
    TFileDropTarget(TTreeView* tree, std::function<bool(int index)> accepts);

  signals:
    // Files were dropped onto node `index`: their paths (a URL that names no
    // local file is passed as it is, so it can be refused by name). Raised
    // from the event loop once the drop itself has ended.
    void Dropped(int index, const QStringList& paths);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The node under the drop position, or -1.
    int target(const QDropEvent* event) const;
    static bool carriesfiles(const QDropEvent* event);

    TTreeView* m_tree;
    const QObject* m_viewport; // the tree's, where the drops arrive
    std::function<bool(int)> m_accepts;
};

// The paths a drop carries (see Dropped), in its order.
QStringList droppedpaths(const QMimeData* data);

} // namespace widgets
