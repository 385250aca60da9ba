// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/treefill.h"

#include "catalog/nodes.h"
#include "platform/errors.h"
#include "platform/parallel.h"

#include <limits>

namespace catalog {

namespace {

// Builds the tree, its paths and its child index from a load's pieces in two passes. The order's
// walk drives the Planner, which shares each piece's buffers and records for each cabinet and
// folder its node number and where its children begin. The write pass then sizes the arrays from
// the node count and fills them from those records, folders in parallel. Planning must be finished
// first, because the chunk numbers and the positions written to come from it.
void share(Piece& p, quint64 fill, platform::TreeData& tree, PathIndex& paths) {
    // The folders of one piece each bring it here, so the stamp keeps its buffers from being
    // shared again and its chunk numbers steady.
    if (p.sharedin == fill) return;
    p.sharedin = fill;
    p.treechunk = tree.share(p.texts);
    p.pathchunk = paths.share(p.names);
}

} // namespace

// Counts every node's place in tree order and shares every piece, on the
// load's thread. Children are numbered as the index groups them: the roots,
// then each node's children in the order of their parents.
struct TreeFill::Planner {
    platform::TreeData& tree;
    PathIndex& paths;
    quint64 fill;
    const CatalogOrder& order;
    std::vector<Place>& places;
    std::vector<CabinetPlace>& cabinets;
    qint64 nodes = 0;
    qint64 children = qint64(order.cabinets.size()); // the children so far, the roots first

    void cabinet(Piece& bookcase, size_t c) {
        share(bookcase, fill, tree, paths);
        // Both numbers are taken before they grow. With two cabinets, the first holding folders of
        // 3 and 0 documents: cabinet node 0 has children from 2, its folders nodes 1 and 5 have
        // theirs from 4 and 7, and the second cabinet is node 6.
        cabinets.push_back({int(c), int(nodes), int(children)});
        children += order.cabinets[c].foldercount;
        count(1);
    }
    void folder(Piece& folders, size_t f) {
        share(folders, fill, tree, paths);
        const CabinetPlace& in = cabinets.back();
        places.push_back(
            {&folders, int(f), in.node, in.children, int(nodes), int(children), nullptr});
        count(1);
    }
    void documents(Piece& docs) {
        // An empty piece leaves docs null, which write() takes as a folder without documents.
        if (docs.items.empty()) return;
        share(docs, fill, tree, paths);
        places.back().docs = &docs;
        children += qint64(docs.items.size());
        count(qint64(docs.items.size()));
    }
    void count(qint64 n) {
        nodes += n;
        if (nodes > std::numeric_limits<int>::max() || children > std::numeric_limits<int>::max())
            throw platform::Error(QStringLiteral("The tree has too many nodes"));
    }
};

void TreeFill::fill(const CatalogOrder& order, platform::TreeData& tree, PathIndex& paths) {
    tree.reset();
    paths.reset();
    m_places.clear();
    m_cabinets.clear();
    // The new number outdates the stamps of earlier fills, so each piece is shared again with the
    // emptied tree and paths.
    Planner planner{tree, paths, ++m_fills, order, m_places, m_cabinets};
    try {
        order.walk(planner);
    } catch (...) {
        tree.reset();
        paths.reset();
        throw;
    }
    write(order.bookcase, tree, paths, int(planner.nodes));
    tree.setindexready();
}

// Each node written once, each folder with its documents on one thread.
void TreeFill::write(const Piece* bookcase, platform::TreeData& tree, PathIndex& paths, int n) {
    platform::TreeNode* nodes = tree.extend(n);
    PathIndex::Entry* entries = paths.extend(n);
    platform::TreeIndex& index = tree.indexstorage();
    // Two more than the nodes: a slot in front for where the roots begin, and one behind that
    // closes the last node's range. A node's children end where the next node's begin.
    index.offset.resize(size_t(n) + 2);
    index.row.resize(size_t(n));
    index.children.resize(size_t(n));
    int* offset = index.offset.data() + 1; // offset[node]: where the node's children begin
    int* row = index.row.data();
    int* children = index.children.data();
    index.offset[0] = 0;
    offset[n] = n;
    for (const CabinetPlace& c : m_cabinets) {
        const Item& item = bookcase->items[size_t(c.item)];
        nodes[c.node] = {bookcase->treechunk, item.text,           item.textlength, -1, 0,
                         cabinetimage,        cabinetselectedimage};
        entries[c.node] = {{bookcase->pathchunk, item.name, item.namelength}, {}};
        row[c.node] = c.item;
        children[c.item] = c.node;
        offset[c.node] = c.children;
    }
    // No locks are needed: each place covers its own run of nodes and its own slots in children.
    platform::parallelfor(int(m_places.size()), 64, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const Place& p = m_places[size_t(i)];
            const Item& folder = p.folders->items[size_t(p.item)];
            const PathIndex::Span dir{p.folders->pathchunk, folder.name, folder.namelength};
            nodes[p.node] = {p.folders->treechunk, folder.text, folder.textlength, p.cabinet, 1,
                             folderimage,          folderimage};
            entries[p.node] = {dir, {}};
            row[p.node] = p.item;
            children[p.cabinetchildren + p.item] = p.node;
            offset[p.node] = p.children;
            if (!p.docs) continue;
            const Piece& docs = *p.docs;
            const int count = int(docs.items.size());
            for (int k = 0; k < count; ++k) {
                const Item& doc = docs.items[size_t(k)];
                const int at = p.node + 1 + k;
                nodes[at] = {
                    docs.treechunk,       doc.text, doc.textlength, p.node, 2, documentimage,
                    documentselectedimage};
                entries[at] = {dir, {docs.pathchunk, doc.name, doc.namelength}};
                row[at] = k;
                children[p.children + k] = at;
                // The next node's range begins at this same number, so the document's own range is
                // empty.
                offset[at] = p.children + count; // documents have no children
            }
        }
    });
}

// Counts capacity, not size, since clearing the vectors keeps their allocation.
qsizetype TreeFill::memory() const {
    return qsizetype(m_places.capacity() * sizeof(Place) +
                     m_cabinets.capacity() * sizeof(CabinetPlace));
}

} // namespace catalog
