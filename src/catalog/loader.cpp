#include "catalog/loader.h"

#include "catalog/catalogpaths.h"
#include "platform/inifile.h"

namespace catalog {

bool isplainname(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (platform::isseparator(c))
            return false;
    return true;
}

void loadcabinet(platform::TreeData& tree, PathIndex& pathlist, int root, const QString& cabinetdir)
{
    const platform::IniText folders = platform::TIniFile(folderinipath(cabinetdir)).read();
    for (int f = 0; f < folders.sectioncount(); ++f) {
        const QString section = folders.sectionname(f);
        if (!isplainname(section))
            continue;
        const QString dir = folderdir(cabinetdir, section);
        pathlist.append(dir);
        const int folder = tree.add(root, folders.valueat(f, "Description", itemdefault), folderimage, folderimage);

        // A folder without DOC.INI reads as an empty text: no documents.
        const platform::IniText docs = platform::TIniFile(docinipath(dir)).read();
        for (int d = 0; d < docs.sectioncount(); ++d) {
            const QString name = docs.sectionname(d);
            if (!isplainname(name))
                continue;
            pathlist.append(dir, name); // the document file: folder directory + name
            tree.add(folder, docs.valueat(d, "Description", itemdefault), documentimage, documentselectedimage);
        }
    }
}

void loadcabinets(const QString& programdir, platform::TreeData& tree, PathIndex& pathlist)
{
    const platform::IniText bookcase = platform::TIniFile(bookcasepath(programdir)).read();
    for (int c = 0; c < bookcase.sectioncount(); ++c) {
        const QString path = bookcase.valueat(c, "Path", cabinetdefault);
        pathlist.append(path);
        const int root = tree.add(-1, bookcase.valueat(c, "Description", cabinetdefault), cabinetimage,
                                  cabinetselectedimage);
        loadcabinet(tree, pathlist, root, path);
    }
}

} // namespace catalog
