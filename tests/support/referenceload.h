// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalog load as its reading rules say, one file after another, every
// file read whole, nothing kept or shared between loads and no thread but the
// caller's: what the real load must give, made another way.
#include "catalog/pathindex.h"
#include "platform/treedata.h"

#include <QString>

namespace testing_support {

// Fills `tree` and `paths` (emptied first) with the catalog of `programdir`.
void referenceload(const QString& programdir, platform::TreeData& tree, catalog::PathIndex& paths);

} // namespace testing_support
