/*
 * Loads through a CatalogCache that lives for one call, so nothing read is kept for the next, and
 * tests whether a name is a single path component.
 */
#include "catalog/loader.h"

#include "catalog/catalogcache.h"
#include "catalog/catalogpaths.h"

namespace catalog {

bool isplainname(QStringView name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name)
        if (platform::isseparator(c)) return false;
    return true;
}

void loadcabinets(const QString& programdir, platform::TreeData& tree, PathIndex& pathlist) {
    CatalogCache().load(programdir, tree, pathlist);
}

} // namespace catalog
