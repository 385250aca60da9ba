#include "platform/treedata.h"

#include <limits>
#include <stdexcept>

namespace platform {

namespace {

// Pre-order holds only when the new node's parent lies on the path from the
// last node up to its root; the walk stops at the parent's level.
bool onlastpath(const std::vector<TreeNode>& nodes, int parent) {
    const short level = nodes[size_t(parent)].level;
    int i = int(nodes.size()) - 1;
    while (i >= 0 && nodes[size_t(i)].level > level)
        i = nodes[size_t(i)].parent;
    return i == parent;
}

} // namespace

int TreeData::add(int parent, QStringView text, int image, int selectedimage) {
    short level = 0;
    if (parent != -1) {
        if (parent < 0 || parent >= size() || !onlastpath(m_nodes, parent))
            throw std::invalid_argument("TreeData::add: the parent breaks pre-order");
        if (m_nodes[size_t(parent)].level == std::numeric_limits<short>::max())
            throw std::invalid_argument("TreeData::add: the tree is too deep");
        level = short(m_nodes[size_t(parent)].level + 1);
    }
    TreeNode& node = m_nodes.emplace_back();
    node.textbegin = m_text.size();
    node.textlength = int(text.size());
    m_text.append(text);
    node.parent = parent;
    node.level = level;
    node.image = short(image);
    node.selectedimage = short(selectedimage);
    return size() - 1;
}

void TreeData::settext(int i, QStringView text) {
    // An edited text goes to the end of the buffer; the old one is left unused.
    TreeNode& node = m_nodes[size_t(i)];
    node.textbegin = m_text.size();
    node.textlength = int(text.size());
    m_text.append(text);
}

} // namespace platform
