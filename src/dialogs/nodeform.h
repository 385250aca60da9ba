// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The base of the windows that act on one node of the main tree. The main
// window hands the node over when it opens the window; the window reads the
// tree and the path index but never changes them.
#include "catalog/pathindex.h"
#include "operations/operations.h"
#include "widgets/form.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace widgets {
class TTreeView;
}

// The path index: entry i is the path of the main tree node with absolute
// index i. Filled only by the main window's load; read by every window.
extern catalog::PathIndex pathlist;

namespace dialogs {

class NodeForm : public widgets::Form {
    Q_OBJECT
  public:
    explicit NodeForm(QWidget* parent = nullptr);

    // Shows the window modally for node `index` of `tree` (the main tree) and
    // returns when it has closed.
    void ShowModalFor(const widgets::TTreeView& tree, int index);
    // What the operation done at the last opening can take back (a null
    // record: one that cannot be taken back, as a permanent delete); nothing
    // when none was done. Taken once.
    std::optional<std::shared_ptr<const operations::UndoRecord>> takeundo() {
        return std::exchange(m_undo, std::nullopt);
    }

  protected:
    // Keeps what a done operation can take back, for the main window.
    void keepundo(const operations::Outcome& outcome) {
        if (outcome.done()) m_undo = outcome.undo;
    }
    // Shows a refused operation's warning. A document whose file was already
    // missing when the window opened, and still is, gets `failure` (the
    // command's own failure text) instead of the text of a change made meanwhile.
    void warnrefused(const operations::Outcome& outcome, const QString& failure) const;
    // Valid while the window is shown for a node.
    const widgets::TTreeView& maintree() const;
    int node() const { return m_node; }
    int nodelevel() const;
    QString nodetext() const;
    int nodeparent() const;
    // The document node() stands for, as the operations take it: its folder's
    // directory and its name from the path index.
    operations::DocumentRef nodedocument() const;

  private:
    const widgets::TTreeView* m_tree = nullptr;
    int m_node = -1;
    bool m_filemissing = false; // a document whose file was missing when the window opened
    std::optional<std::shared_ptr<const operations::UndoRecord>> m_undo;
};

} // namespace dialogs
