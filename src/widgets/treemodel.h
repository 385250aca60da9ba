// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The item model behind TTreeView: its rows are the pre-order nodes of a
// TreeData, its parent-and-row index a TreeIndex.
#include "platform/treedata.h"
#include "widgets/treeview.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <memory>
#include <optional>

namespace widgets {

// Rows are the pre-order nodes. The children of every node sit in one flat
// array, grouped by parent (group 0 the roots, group p + 1 the children of p),
// so finding a row is two array reads; building it is three linear passes.
// The nodes and that index may be shared with another model (a picker showing
// the main tree): both are immutable while shared, an edit copies the nodes
// first, and the index depends only on the parents, which no edit changes.
class TreeModel : public QAbstractItemModel {
  public:
    explicit TreeModel(QObject* parent) : QAbstractItemModel(parent) {}

    // The old nodes go back to the caller, after the view has let go of them
    // (nothing when they are still shared).
    platform::TreeData assign(platform::TreeData data);
    void share(const TreeModel& other);

    const platform::TreeData& tree() const { return *m_data; }
    void setsnapshot(const QByteArray& text, bool plain) {
        m_snapshot = text;
        m_snapshotplain = plain;
    }
    const std::optional<QByteArray>& snapshot() const { return m_snapshot; }
    bool snapshotplain() const { return m_snapshot && m_snapshotplain; }
    int count() const { return m_data->size(); }

    QModelIndex indexat(int i) const {
        return createIndex(m_index->row[size_t(i)], 0, quintptr(i));
    }

    bool hasnextsibling(int i) const;

    // The selected node shows its selected image.
    void setselected(int i);

    void setimages(QList<QIcon> images) { m_images = std::move(images); }
    void setimagesbylevel(ImagesByLevel bylevel) { m_bylevel = bylevel; }
    // The picture node i shows, selected or not.
    int imageof(int i, bool selected) const;
    const QList<QIcon>& images() const { return m_images; }
    void seteditable(bool editable) { m_editable = editable; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  private:
    size_t groupof(const QModelIndex& parent) const {
        return parent.isValid() ? size_t(parent.internalId()) + 1 : 0;
    }

    void buildindex();

    std::shared_ptr<platform::TreeData> m_data = std::make_shared<platform::TreeData>();
    std::shared_ptr<platform::TreeIndex> m_index = std::make_shared<platform::TreeIndex>();
    std::optional<QByteArray> m_snapshot; // the snapshot text of m_data, as written
    bool m_snapshotplain = false;
    QList<QIcon> m_images;
    ImagesByLevel m_bylevel = nullptr;
    int m_selected = -1;
    bool m_editable = false;
};

} // namespace widgets
