#pragma once
// The catalog loader: bookcase.ini, every FOLDER.INI and every DOC.INI read
// once each into a pre-order tree of descriptions and a parallel path index
// (entry i is the path of the node with absolute index i).
//
// Missing files and keys are no errors: they give empty lists and default
// texts. Sections whose names are not plain names (empty, ".", "..", or with a
// separator) are left out, so no later operation reaches outside the catalog.
// Nothing is written, locked or cached.
#include "catalog/pathindex.h"
#include "platform/treedata.h"

#include <QString>

namespace catalog {

inline constexpr int cabinetimage = 0;
inline constexpr int cabinetselectedimage = 9;
inline constexpr int folderimage = 1;
inline constexpr int documentimage = 3;
inline constexpr int documentselectedimage = 4;

// "\?" keeps a run of question marks from reading as a trigraph.
inline const QString cabinetdefault = QStringLiteral("----?\?\?-----");
inline const QString itemdefault = QStringLiteral("-?-");

// Appends one cabinet's folders and documents under the node `root` (the
// cabinet, just appended together with its entry).
void loadcabinet(platform::TreeData& tree, PathIndex& pathlist, int root,
                 const QString& cabinetdir);

// Appends every cabinet of programdir's bookcase.ini. An error leaves what was
// appended so far and propagates.
void loadcabinets(const QString& programdir, platform::TreeData& tree, PathIndex& pathlist);

} // namespace catalog
