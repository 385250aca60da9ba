// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/nodeform.h"

#include "catalog/catalogpaths.h"
#include "operations/shown.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/paths.h"
#include "widgets/msgbox.h"
#include "widgets/treeview.h"

// Ties a window to one main tree node for the length of a modal opening. ShowModalFor stores the
// tree and the index, the accessors read through them, and both are forgotten when the window has
// closed.
catalog::PathIndex pathlist;

namespace dialogs {

NodeForm::NodeForm(QWidget* parent) : widgets::Form(parent) {}

void NodeForm::ShowModalFor(const widgets::TTreeView& tree, int index) {
    m_tree = &tree;
    m_node = index;
    // Drops a record nobody took after the last opening, so takeundo() cannot return it for this
    // one.
    m_undo.reset();
    // Asked before the window shows, so a file gone while it is open is a change.
    m_filemissing = nodelevel() == 2 &&
                    !platform::fileops().stat(platform::diskpath(
                        catalog::documentpath(pathlist.directory(index), pathlist.name(index))));
    // The destructor clears the node also when ShowModal() raises an error. It leaves m_undo
    // alone, as the caller takes that after the return.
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

void NodeForm::warnrefused(const operations::Outcome& outcome, const QString& failure) const {
    // The file is looked for again only when the refusal reports a change and the file was already
    // missing at the opening.
    const bool missing = outcome.changed && m_filemissing &&
                         operations::filestillmissing(nodedocument(), nodetext());
    widgets::warning(missing ? failure : outcome.refusal);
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
