// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tree, the path index and the tree view's index of the nodes, filled in
// from a load's pieces on several threads: every piece's buffers shared (not
// copied) and every folder's place counted in tree order first, then each
// folder's nodes and paths written at its place.
#include "catalog/catalogorder.h"
#include "catalog/pathindex.h"
#include "platform/treedata.h"

#include <vector>

namespace catalog {

class TreeFill {
  public:
    // Makes `tree` and `paths` (emptied first, their storage kept) the nodes
    // of `order` in pre-order and their paths, the tree's index of them ready
    // (see platform::TreeIndex). An order that ends early gives the nodes up
    // to its end. Throws platform::Error, with both left empty, when the
    // nodes are more than an int counts.
    void fill(const CatalogOrder& order, platform::TreeData& tree, PathIndex& paths);
    // Heap bytes of the plan kept for the next fill's storage.
    qsizetype memory() const;

  private:
    struct Place {
        const Piece* folders;
        int item;            // the folder's row in its cabinet
        int cabinet;         // the cabinet's node
        int cabinetchildren; // where the cabinet's children begin in the index
        int node;            // the folder's node; its documents follow it
        int children;        // where the folder's children begin in the index
        const Piece* docs = nullptr;
    };
    struct CabinetPlace {
        int item; // in the bookcase, and the row among the roots
        int node;
        int children;
    };
    struct Planner;
    // `bookcase` may be null when there are no nodes.
    void write(const Piece* bookcase, platform::TreeData& tree, PathIndex& paths, int nodes);

    std::vector<Place> m_places;
    std::vector<CabinetPlace> m_cabinets;
    quint64 m_fills = 0; // a number for each tree made, so a piece is shared once per tree
};

} // namespace catalog
