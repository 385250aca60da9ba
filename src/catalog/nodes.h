// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a node of the main tree shows besides its text: the images of each
// level, and the texts of a cabinet, folder or document whose Description is
// missing.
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

} // namespace catalog
