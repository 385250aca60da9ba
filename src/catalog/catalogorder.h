// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalog's pieces in tree order, as one load found them: what the tree,
// the path index and the snapshot text are all made from, so the three
// always agree.
//
// A load that stopped at a file that failed ends its order where that file
// joins the tree: the cabinet or folder whose file failed is the last node,
// with nothing under it, as when each file was read at its turn.
#include "catalog/catalogpiece.h"

#include <exception>
#include <vector>

namespace catalog {

struct CatalogOrder {
    struct Cabinet {
        Piece* folders = nullptr; // its FOLDER.INI; null when that file failed
        // How many of its folders the order holds: all of them, or fewer in
        // the cabinet where the order ends.
        int foldercount = 0;
    };

    Piece* bookcase = nullptr;     // null: no cabinet (the bookcase failed)
    std::vector<Cabinet> cabinets; // the bookcase's first cabinets.size() items
    // Each folder's DOC.INI, in tree order; null for the one that failed,
    // which is then the last.
    std::vector<Piece*> documents;
    std::exception_ptr failure; // why the order ends early; null when it is whole

    void clear() {
        bookcase = nullptr;
        cabinets.clear();
        documents.clear();
        failure = nullptr;
    }

    // Calls v.cabinet(bookcase, item), v.folder(folders, item) and
    // v.documents(docs) for every node, or run of documents, in tree order.
    template <class Visitor> void walk(Visitor& v) const {
        size_t next = 0;
        for (size_t c = 0; c < cabinets.size(); ++c) {
            v.cabinet(*bookcase, c);
            const Cabinet& cabinet = cabinets[c];
            for (int f = 0; f < cabinet.foldercount; ++f) {
                v.folder(*cabinet.folders, size_t(f));
                if (Piece* docs = documents[next++]) v.documents(*docs);
            }
        }
    }
};

} // namespace catalog
