#pragma once
// The nodes of a tree in pre-order: a node's absolute index is its position.
#include <QString>
#include <vector>

namespace platform {

struct TreeNode {
    QString text;
    int parent = -1; // absolute index of the parent, -1 for a root
    short level = 0; // 0 for a root
    short image = -1;
    short selectedimage = -1;
};

class TreeData {
  public:
    // Appends a root, or the last child of `parent`, which must be the node
    // just added or one of its ancestors (pre-order is kept). Returns its index.
    // Any other parent, or a tree deeper than a short can count, throws
    // std::invalid_argument and adds nothing.
    int add(int parent, QString text, int image = -1, int selectedimage = -1);
    void settext(int i, QString text) { m_nodes[size_t(i)].text = std::move(text); }
    int size() const { return int(m_nodes.size()); }
    bool empty() const { return m_nodes.empty(); }
    const TreeNode& operator[](int i) const { return m_nodes[size_t(i)]; }
    const std::vector<TreeNode>& nodes() const { return m_nodes; }
    void clear() { m_nodes.clear(); }
    void reserve(int n) { m_nodes.reserve(size_t(n)); }

  private:
    std::vector<TreeNode> m_nodes;
};

} // namespace platform
