// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture lists of the main window, drawn as 16 x 16 SVG in the resources.
#include <QIcon>
#include <QList>

namespace app {

// ImageList1, by image number: 0 closed filing cabinet, 1 card-index box,
// 2 closed book, 3 page of text, 4 page under a magnifying glass, 5 closed
// folder, 6 open folder, 7 minus, 8 plus, 9 cabinet with its top drawer open.
QList<QIcon> treeimages();

// Imagetoolbar, by picture number: 0 font, 1 properties, 2 music, 3 service,
// 4 about.
QList<QIcon> toolbarimages();

} // namespace app
