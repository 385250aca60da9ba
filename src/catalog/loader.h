#pragma once
// The catalog loader: bookcase.ini, every FOLDER.INI and every DOC.INI read
// once each into a pre-order tree of descriptions and a parallel path index
// (entry i is the path of the node with absolute index i).
//
// Missing files and keys are no errors: they give empty lists and default
// texts. Sections whose names are not plain names (empty, ".", "..", or with a
// separator) are left out, so no later operation reaches outside the catalog.
// Nothing is written or locked. A reload that keeps what earlier loads read
// goes through CatalogCache, which gives the same result.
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

// Loads every cabinet of programdir's bookcase.ini (each with its folders and
// documents) into `tree` and `pathlist`, emptied first, reading every file.
// An error leaves what was appended so far and propagates.
void loadcabinets(const QString& programdir, platform::TreeData& tree, PathIndex& pathlist);

} // namespace catalog
