// SPDX-License-Identifier: GPL-3.0-or-later
// How catalog paths are composed and taken apart again.
#include "catalog/catalogpaths.h"

#include <gtest/gtest.h>

namespace {

TEST(CatalogPaths, AFoldersSectionIsTheLastPieceOfItsDirectory) {
    struct Case {
        QString folderdir, section;
    };
    const Case cases[] = {
        {catalog::folderdir("/srv/office/buh/", "145S"), "145S"},
        {catalog::folderdir("cabinets\\buh\\", "Відомості"), "Відомості"},
        {"cabinets\\buh\\145S\\", "145S"}, // as a Path value from Windows writes it
        {"cabinets/buh/145S", "145S"},     // no separator at the end
        {"145S/", "145S"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalog::foldersection(c.folderdir), c.section) << c.folderdir.toStdString();
}

} // namespace
