// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The nodes of a tree in pre-order: a node's absolute index is its position.
//
// The texts live in a few shared buffers: a load of a hundred thousand nodes
// makes and frees a few blocks, not a hundred thousand, and walks them in
// order. A buffer may be shared with whoever made it (the catalog keeps the
// texts of unchanged files between loads), so a rebuild copies no text.
#include "platform/uninitialized.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace platform {

struct TreeNode {
    int chunk = 0;     // the shared buffer that holds the text
    int textbegin = 0; // in that buffer
    int textlength = 0;
    int parent = -1; // absolute index of the parent, -1 for a root
    short level = 0; // 0 for a root
    short image = -1;
    short selectedimage = -1;
};

// How the nodes hang together, for a view: the children of every node in one
// flat array grouped by parent (group 0 the roots, group p + 1 the children
// of p), and each node's row under its parent.
struct TreeIndex {
    using Ints = std::vector<int, LeftUninitialized<int>>;
    Ints offset{0, 0}; // group g's children: [offset[g], offset[g + 1])
    Ints children;     // node indexes, grouped by parent
    Ints row;          // each node's row under its parent
    bool operator==(const TreeIndex&) const = default;
};

class TreeData;
// The index of `tree` in three linear passes, into `index`'s storage.
void buildindex(const TreeData& tree, TreeIndex& index);

class TreeData {
  public:
    TreeData();
    // Appends a root, or the last child of `parent`, which must be the node
    // just added or one of its ancestors (pre-order is kept). Returns its index.
    // Any other parent, or a tree deeper than a short can count, throws
    // std::invalid_argument and adds nothing.
    int add(int parent, QStringView text, int image = -1, int selectedimage = -1);
    // Makes `buffer` one of the tree's text buffers (shared, not copied) and
    // returns its number for TreeNode::chunk.
    int share(const QString& buffer);
    // Makes room for `count` more nodes and returns the first of them, for a
    // loader that fills them itself (on several threads, each node once) from
    // spans of shared buffers it made: their pre-order, parents, levels and
    // spans are its promise and are not checked here.
    TreeNode* extend(int count);
    // An index made with the nodes by a loader that knows their shape, for
    // the view to take instead of building its own: filled in indexstorage(),
    // then marked ready. Any node added, reset() or clear() makes it not ready.
    TreeIndex& indexstorage() { return m_index; }
    const TreeIndex& indexstorage() const { return m_index; }
    void setindexready() { m_indexready = true; }
    bool indexready() const { return m_indexready; }
    // Hands a ready index of every node over to `into`; false (nothing
    // changed) when there is none.
    bool takeindex(TreeIndex& into);
    void settext(int i, QStringView text);
    void setimages(int i, int image, int selectedimage) {
        TreeNode& n = m_nodes[size_t(i)];
        n.image = short(image);
        n.selectedimage = short(selectedimage);
    }
    QStringView text(int i) const {
        const TreeNode& n = m_nodes[size_t(i)];
        return QStringView(m_chunks[size_t(n.chunk)]).mid(n.textbegin, n.textlength);
    }
    int size() const { return int(m_nodes.size()); }
    bool empty() const { return m_nodes.empty(); }
    const TreeNode& operator[](int i) const { return m_nodes[size_t(i)]; }
    using Nodes = std::vector<TreeNode, LeftUninitialized<TreeNode>>;
    const Nodes& nodes() const { return m_nodes; }
    void clear();
    // Empties the tree but keeps its own storage for the next load: a large
    // catalog then reloads without fresh pages from the system.
    void reset();
    void reserve(int n) { m_nodes.reserve(size_t(n)); }
    // The characters of every node's text.
    qsizetype characters() const;

  private:
    QString& own();
    int append(int parent, int chunk, int begin, int length, int image, int selectedimage);
    Nodes m_nodes;
    std::vector<QString> m_chunks; // [0] is the tree's own, for add() and settext()
    TreeIndex m_index;
    bool m_indexready = false;
};

} // namespace platform
