#include "catalog/loader.h"

#include "catalog/catalogpaths.h"
#include "platform/inifile.h"

namespace catalog {

bool isplainname(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name)
        if (platform::isseparator(c)) return false;
    return true;
}

void loadcabinet(platform::TreeData& tree, PathIndex& pathlist, int root,
                 const QString& cabinetdir) {
    // Reused for every section: the load allocates nothing per document.
    QString section, text, dir;
    const platform::IniText folders = platform::TIniFile(folderinipath(cabinetdir)).read();
    for (int f = 0; f < folders.sectioncount(); ++f) {
        folders.sectionname(f, section);
        if (!isplainname(section)) continue;
        dir = folderdir(cabinetdir, section);
        pathlist.append(dir);
        folders.valueat(f, "Description", itemdefault, text);
        const int folder = tree.add(root, text, folderimage, folderimage);

        // A folder without DOC.INI reads as an empty text: no documents.
        const platform::IniText docs = platform::TIniFile(docinipath(dir)).read();
        for (int d = 0; d < docs.sectioncount(); ++d) {
            docs.sectionname(d, section);
            if (!isplainname(section)) continue;
            pathlist.append(dir, section); // the document file: folder directory + name
            docs.valueat(d, "Description", itemdefault, text);
            tree.add(folder, text, documentimage, documentselectedimage);
        }
    }
}

void loadcabinets(const QString& programdir, platform::TreeData& tree, PathIndex& pathlist) {
    const platform::IniText bookcase = platform::TIniFile(bookcasepath(programdir)).read();
    for (int c = 0; c < bookcase.sectioncount(); ++c) {
        const QString path = bookcase.valueat(c, "Path", cabinetdefault);
        pathlist.append(path);
        const int root = tree.add(-1, bookcase.valueat(c, "Description", cabinetdefault),
                                  cabinetimage, cabinetselectedimage);
        loadcabinet(tree, pathlist, root, path);
    }
}

} // namespace catalog
