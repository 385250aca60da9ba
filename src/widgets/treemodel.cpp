// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/treemodel.h"

#include <utility>

namespace widgets {

// Presents a flat list of pre-order nodes to Qt as a tree. A model index carries the node's number
// as its internal id, and the offset, row and children arrays turn a parent and row into a node
// and back. assign() and share() replace the nodes inside a model reset, dropping the snapshot and
// the selected node; setData() changes one text. Nodes and index are held by shared pointers, so
// writes look at the use count first.
platform::TreeData TreeModel::assign(platform::TreeData data) {
    beginResetModel();
    platform::TreeData old;
    // A sole owner swaps the nodes in place and returns the old ones. When they are shared, a new
    // object is made and the other model keeps the old one.
    if (m_data.use_count() == 1)
        old = std::exchange(*m_data, std::move(data));
    else
        m_data = std::make_shared<platform::TreeData>(std::move(data));
    m_snapshot.reset();
    m_selected = -1;
    // Must come before endResetModel(), after which the view asks for rows again.
    buildindex();
    endResetModel();
    return old;
}

void TreeModel::share(const TreeModel& other) {
    beginResetModel();
    m_data = other.m_data;
    m_index = other.m_index;
    m_snapshot.reset();
    m_selected = -1;
    endResetModel();
}

bool TreeModel::hasnextsibling(int i) const {
    const size_t group = size_t((*m_data)[i].parent + 1);
    const platform::TreeIndex::Ints& offset = m_index->offset;
    // With three siblings the difference is 3: row 1 gives 2 < 3, so another follows, and row 2
    // gives 3 < 3, so none does.
    return m_index->row[size_t(i)] + 1 < offset[group + 1] - offset[group];
}

void TreeModel::setselected(int i) {
    // Stored before the signals go out, so a repaint of either node already sees the new
    // selection.
    const int old = std::exchange(m_selected, i);
    for (int n : {old, i})
        if (n >= 0 && n < count()) emit dataChanged(indexat(n), indexat(n), {Qt::DecorationRole});
}

int TreeModel::imageof(int i, bool selected) const {
    if (m_bylevel) {
        const std::pair<int, int> images = m_bylevel((*m_data)[i].level);
        return selected ? images.second : images.first;
    }
    const platform::TreeNode& node = (*m_data)[i];
    return selected ? node.selectedimage : node.image;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
    const size_t group = groupof(parent);
    const platform::TreeIndex::Ints& offset = m_index->offset;
    if (column != 0 || row < 0 || row >= offset[group + 1] - offset[group]) return {};
    // Take nodes 0 and 3 as roots, and 1 and 2 as children of 0: offset starts 0, 2, 4 and
    // children is 0, 3, 1, 2. Row 1 under node 0 is group 1, so children[2 + 1] gives node 2.
    return createIndex(row, 0, quintptr(m_index->children[size_t(offset[group] + row)]));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const int p = (*m_data)[int(child.internalId())].parent;
    return p < 0 ? QModelIndex() : indexat(p);
}

int TreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const size_t group = groupof(parent);
    return m_index->offset[group + 1] - m_index->offset[group];
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int i = int(index.internalId());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_data->text(i).toString();
    case Qt::DecorationRole: {
        const int image = imageof(i, i == m_selected);
        // An image number outside the list, such as -1, means no picture.
        if (image >= 0 && image < m_images.size()) return m_images[image];
        return {};
    }
    default:
        return {};
    }
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable) f |= Qt::ItemIsEditable;
    return f;
}

bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !m_editable) return false;
    if (m_data.use_count() > 1)
        m_data = std::make_shared<platform::TreeData>(*m_data); // the other keeps its texts
    m_data->settext(int(index.internalId()), value.toString());
    // The snapshot was the text of the nodes before this edit.
    m_snapshot.reset();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void TreeModel::buildindex() {
    // A shared index stays as it is for the model that shares it.
    if (m_index.use_count() != 1) m_index = std::make_shared<platform::TreeIndex>();
    // The loader's, when it made one with the nodes.
    if (m_data->takeindex(*m_index)) return;
    platform::buildindex(*m_data, *m_index);
    // Shrink what a larger tree before left behind.
    m_index->offset.shrink_to_fit();
    m_index->row.shrink_to_fit();
    m_index->children.shrink_to_fit();
}

} // namespace widgets
