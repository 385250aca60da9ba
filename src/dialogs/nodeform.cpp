// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/nodeform.h"

#include "platform/errors.h"
#include "widgets/treeview.h"

// Ties a window to one tree node for the length of a modal run and answers its questions about
// that node from the tree and the shared path index.
catalog::PathIndex pathlist;

namespace dialogs {

NodeForm::NodeForm(QWidget* parent) : widgets::Form(parent) {}

void NodeForm::ShowModalFor(const widgets::TTreeView& tree, int index) {
    m_tree = &tree;
    m_node = index;
    // Cleared on opening, not on closing, so the record outlives the window until takeundo().
    m_undo.reset();
    // A destructor does this so that the node is let go even when ShowModal() throws.
    struct Reset {
        NodeForm* f;
        ~Reset() {
            f->m_tree = nullptr;
            f->m_node = -1;
        }
    } reset{this};
    ShowModal();
}

const widgets::TTreeView& NodeForm::maintree() const {
    if (!m_tree) throw platform::Error(QStringLiteral("No node to act on"));
    return *m_tree;
}

int NodeForm::nodelevel() const {
    return maintree().level(m_node);
}

QString NodeForm::nodetext() const {
    return maintree().text(m_node);
}

int NodeForm::nodeparent() const {
    return maintree().parentof(m_node);
}

operations::DocumentRef NodeForm::nodedocument() const {
    return {pathlist.directory(m_node), pathlist.name(m_node)};
}

} // namespace dialogs
