// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/twoinstances.h"

#include "catalog/catalogpaths.h"
#include "storage/inifile.h"
#include "support/appfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace testing_support {

Catalog::Catalog() {
    CatalogBuilder b(dir);
    b.descriptions("c/FOLDER.INI", {{"A", "Звіти"},
                                    {"B", "Накази"},
                                    {"C", "Архів"},
                                    {"D", "Вхідні"},
                                    {"E", "Порожня"},
                                    {"F", "Остання"}});
    // A and B both hold an r.txt, with different numbers in description and bytes, so a mix-up of
    // two documents of one name can be noticed.
    b.descriptions("c/A/DOC.INI", {{"r.txt", "Звіт X #1"}});
    b.file("c/A/r.txt", "document #1");
    b.descriptions("c/B/DOC.INI", {{"r.txt", "Звіт Y #2"}});
    b.file("c/B/r.txt", "document #2");
    b.descriptions("c/C/DOC.INI", {{"s.txt", "Інше #3"}});
    b.file("c/C/s.txt", "document #3");
    // Two kinds of empty folder: D has no DOC.INI at all, E has one with nothing in it.
    dir.mkdir("c/D");
    b.file("c/E/DOC.INI", "");
    b.descriptions("c/F/DOC.INI", {{"f.txt", "Останній #4"}});
    b.file("c/F/f.txt", "document #4");
    b.descriptions("c/EXAMPLE.INI", {{"t.txt", "Бланк"}});
    b.file("c/new/t.txt", "template");
}

// Works in both directions: from the sections to the directories and files they name, then from
// the files on disk back to the sections. It reads the disk afresh at each call.
QString faults(const Catalog& k) {
    QString out;
    const platform::IniText folders = platform::TIniFile(k.c() + "FOLDER.INI").read();
    QStringList folderdirs;
    for (const QString& folder : folders.sections()) {
        if (!QDir(k.c() + folder).exists()) out += folder + ": folder without its directory\n";
        folderdirs << folder;
    }
    // Ties a description to its file: "Звіт X #1" captures "1", so the file must hold "document
    // #1". A description without such an ending skips the check of the bytes.
    static const QRegularExpression number(QStringLiteral("#(\\d+)$"));
    for (const QString& folder : folderdirs) {
        const QString dir = k.c() + folder + "/";
        const platform::IniText docs = platform::TIniFile(dir + "DOC.INI").read();
        for (const QString& name : docs.sections()) {
            const QFileInfo file(dir + name);
            if (!file.isFile()) {
                out += folder + "/" + name + ": section without its file\n";
                // One line is enough for a missing file, as there are no bytes to compare.
                continue;
            }
            const auto m = number.match(docs.value(name, "Description", ""));
            if (m.hasMatch() &&
                k.dir.read("c/" + folder + "/" + name) != "document #" + m.captured(1))
                out += folder + "/" + name + ": holds another document's bytes\n";
        }
        // QDir::Files lists neither directories nor hidden files, so those are not reported; the
        // folder's own DOC.INI is passed over by name.
        for (const QString& name : QDir(dir).entryList(QDir::Files))
            if (!catalog::isdocini(name) && !docs.sections().contains(name))
                out += folder + "/" + name + ": file without a section\n";
    }
    return out;
}

} // namespace testing_support
