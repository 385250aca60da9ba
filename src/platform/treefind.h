// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding a node by a piece of its text, letter case ignored (Cyrillic
// included), in tree order from a given node and round past the end.
#include "platform/treedata.h"

#include <QString>
#include <QStringView>

namespace platform {

enum class FindFrom {
    Here,    // the start node itself first, then on in tree order
    Next,    // the node after the start, on in tree order, the start last
    Previous // the node before the start, back in tree order, the start last
};

// The absolute index of the first node, walking from `start` as `from` says
// and wrapping round, whose text contains `needle` ignoring letter case; -1
// when no node does or the needle is empty. A `start` of -1 (nothing
// selected) begins at the first node, or the last one going back.
int findtext(const TreeData& tree, QStringView needle, int start, FindFrom from);

// The case-folded form the search compares, one code unit for one, so a
// position in the folded text is the same position in the text.
QString casefolded(QStringView text);

} // namespace platform
