#pragma once
// The nodes of a tree in pre-order: a node's absolute index is its position.
//
// The texts share one buffer: a load of a hundred thousand nodes makes and
// frees a few blocks, not a hundred thousand, and walks them in order.
#include <QString>
#include <QStringView>
#include <vector>

namespace platform {

struct TreeNode {
    qsizetype textbegin = 0; // in the shared text buffer
    int textlength = 0;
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
    int add(int parent, QStringView text, int image = -1, int selectedimage = -1);
    void settext(int i, QStringView text);
    QStringView text(int i) const {
        const TreeNode& n = m_nodes[size_t(i)];
        return QStringView(m_text).mid(n.textbegin, n.textlength);
    }
    int size() const { return int(m_nodes.size()); }
    bool empty() const { return m_nodes.empty(); }
    const TreeNode& operator[](int i) const { return m_nodes[size_t(i)]; }
    const std::vector<TreeNode>& nodes() const { return m_nodes; }
    void clear() {
        m_nodes.clear();
        m_text.clear();
    }
    // Empties the tree but keeps its storage for the next load: a large
    // catalog then reloads without fresh pages from the system.
    void reset() {
        m_nodes.clear();
        m_text.resize(0);
    }
    void reserve(int n) { m_nodes.reserve(size_t(n)); }
    qsizetype characters() const { return m_text.size(); }

  private:
    std::vector<TreeNode> m_nodes;
    QString m_text;
};

} // namespace platform
