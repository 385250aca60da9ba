// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/treedata.h"

#include "platform/errors.h"

#include <limits>

namespace platform {

namespace {

// Pre-order holds only when the new node's parent lies on the path from the
// last node up to its root; the walk stops at the parent's level.
bool onlastpath(const TreeData::Nodes& nodes, int parent) {
    const short level = nodes[size_t(parent)].level;
    int i = int(nodes.size()) - 1;
    while (i >= 0 && nodes[size_t(i)].level > level)
        i = nodes[size_t(i)].parent;
    return i == parent;
}

// Offsets are ints: the own buffer may not grow past what one can count.
int ownoffset(const QString& own, QStringView text) {
    if (own.size() + text.size() > std::numeric_limits<int>::max())
        throw Error(QStringLiteral("The tree's texts are too long"));
    return int(own.size());
}

} // namespace

TreeData::TreeData() : m_chunks(1) {}

int TreeData::append(int parent, int chunk, int begin, int length, int image, int selectedimage) {
    short level = 0;
    if (parent != -1) {
        if (parent < 0 || parent >= size() || !onlastpath(m_nodes, parent))
            throw std::invalid_argument("TreeData::add: the parent breaks pre-order");
        if (m_nodes[size_t(parent)].level == std::numeric_limits<short>::max())
            throw std::invalid_argument("TreeData::add: the tree is too deep");
        level = short(m_nodes[size_t(parent)].level + 1);
    }
    m_nodes.push_back({chunk, begin, length, parent, level, short(image), short(selectedimage)});
    m_indexready = false;
    return size() - 1;
}

QString& TreeData::own() {
    if (m_chunks.empty()) m_chunks.emplace_back(); // a moved-from tree
    return m_chunks[0];
}

int TreeData::add(int parent, QStringView text, int image, int selectedimage) {
    QString& own = this->own();
    const int begin = ownoffset(own, text);
    const int i = append(parent, 0, begin, int(text.size()), image, selectedimage);
    own.append(text);
    return i;
}

int TreeData::share(const QString& buffer) {
    own();
    if (m_chunks.size() >= size_t(std::numeric_limits<int>::max()))
        throw Error(QStringLiteral("The tree has too many text buffers"));
    m_chunks.push_back(buffer);
    return int(m_chunks.size()) - 1;
}

TreeNode* TreeData::extend(int count) {
    const size_t at = m_nodes.size();
    if (count < 0 || at + size_t(count) > size_t(std::numeric_limits<int>::max()))
        throw Error(QStringLiteral("The tree has too many nodes"));
    m_nodes.resize(at + size_t(count));
    m_indexready = false;
    return m_nodes.data() + at;
}

void TreeData::settext(int i, QStringView text) {
    // An edited text goes to the end of the own buffer; the old one is left unused.
    TreeNode& node = m_nodes[size_t(i)];
    QString& own = this->own();
    node.textbegin = ownoffset(own, text);
    node.textlength = int(text.size());
    node.chunk = 0;
    own.append(text);
}

void TreeData::clear() {
    m_nodes.clear();
    m_indexready = false;
    m_chunks.assign(1, QString());
}

void TreeData::reset() {
    m_nodes.clear();
    m_indexready = false;
    m_chunks.resize(1);
    m_chunks[0].resize(0);
}

qsizetype TreeData::characters() const {
    qsizetype n = 0;
    for (const TreeNode& node : m_nodes)
        n += node.textlength;
    return n;
}

bool TreeData::takeindex(TreeIndex& into) {
    const size_t n = m_nodes.size();
    if (!m_indexready || m_index.offset.size() != n + 2 || m_index.row.size() != n ||
        m_index.children.size() != n)
        return false;
    into = std::move(m_index);
    m_index = {};
    m_indexready = false;
    return true;
}

void buildindex(const TreeData& tree, TreeIndex& x) {
    const size_t n = size_t(tree.size());
    x.offset.assign(n + 2, 0);
    x.row.resize(n);
    x.children.resize(n);
    // Count the children of each group; a node's row is the count before it.
    for (size_t i = 0; i < n; ++i)
        x.row[i] = x.offset[size_t(tree[int(i)].parent + 2)]++;
    for (size_t g = 1; g < n + 2; ++g)
        x.offset[g] += x.offset[g - 1];
    for (size_t i = 0; i < n; ++i)
        x.children[size_t(x.offset[size_t(tree[int(i)].parent + 1)] + x.row[i])] = int(i);
}

} // namespace platform
