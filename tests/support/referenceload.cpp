// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/referenceload.h"

#include "catalog/nodes.h"
#include "storage/fileops.h"
#include "storage/inifile.h"
#include "storage/paths.h"

namespace testing_support {

namespace {

// The file a catalog path names, found as the file layer finds names (an
// exact spelling first, else a twin in another letter case).
platform::IniText readini(const QString& programdir, const QString& catalogpath) {
    // A catalog path may be written with backslashes. One that still does not begin with '/' after
    // the swap is relative, and programdir goes in front with no separator added, so programdir
    // must end in '/'.
    QString path = catalogpath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/'))) path.prepend(programdir);
    auto bytes = platform::fileops().readall(platform::diskpath(path));
    // When no bytes come back a default IniText stands in, so the load does not stop there but
    // goes on with the next section.
    return bytes ? platform::IniText(std::move(*bytes)) : platform::IniText();
}

// Section names become parts of paths, so a name that would lead out of its directory is refused:
// ".." under c/ would give c/../ as a folder.
bool plainname(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

void referenceload(const QString& programdir, platform::TreeData& tree, catalog::PathIndex& paths) {
    using namespace catalog;
    tree.clear();
    paths.clear();
    const platform::IniText bookcase = readini(programdir, programdir + "bookcase.ini");
    for (const QString& cabinet : bookcase.sections()) {
        const QString cabinetdir = bookcase.value(cabinet, "Path", cabinetdefault);
        // One append goes with one tree.add, in the same depth-first order, so a path and its node
        // share a position: cabinet, folder, that folder's documents, next folder.
        paths.append(cabinetdir);
        const int root = tree.add(-1, bookcase.value(cabinet, "Description", cabinetdefault),
                                  cabinetimage, cabinetselectedimage);
        const platform::IniText folders = readini(programdir, cabinetdir + "FOLDER.INI");
        for (const QString& folder : folders.sections()) {
            // Skipped before both the append and the add, so the two stay in step.
            if (!plainname(folder)) continue;
            const QString folderdir = cabinetdir + folder + "/";
            paths.append(folderdir);
            const int node = tree.add(root, folders.value(folder, "Description", itemdefault),
                                      folderimage, folderimage);
            const platform::IniText docs = readini(programdir, folderdir + "DOC.INI");
            for (const QString& doc : docs.sections()) {
                if (!plainname(doc)) continue;
                paths.append(folderdir, doc);
                tree.add(node, docs.value(doc, "Description", itemdefault), documentimage,
                         documentselectedimage);
            }
        }
    }
}

} // namespace testing_support
