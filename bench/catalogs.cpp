// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogs.h"

#include "catalog/codename.h"
#include "platform/cp1251.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>

namespace bench {

namespace {

// Generates catalogs of INI files under the temporary directory for the benchmarks, and the same
// shape as a tree in memory. The disk and the memory version nest cabinets, folders and documents
// alike and take their texts from one function, so from 200 documents up their folder and document
// descriptions agree. A finished catalog carries a marker file and is reused as it stands, so a
// change to the generator shows only once the old directory is gone. The functions that take a
// catalog's directory expect the slash at its end.
QString benchroot() {
    return QDir::tempPath() + QStringLiteral("/foldarium-bench/");
}

// Meant for the ASCII and Ukrainian text made up here, which the code page covers: the result is
// dereferenced as it comes.
QByteArray cp1251(const QString& text) {
    return *platform::cp1251::encode(text);
}

} // namespace

void writefile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QString description(int n) {
    static const QStringList words = {
        QStringLiteral("Договір"),     QStringLiteral("оренди"),    QStringLiteral("приміщення"),
        QStringLiteral("звіт"),        QStringLiteral("квартал"),   QStringLiteral("накладна"),
        QStringLiteral("бухгалтерія"), QStringLiteral("відділ"),    QStringLiteral("кадрів"),
        QStringLiteral("заява"),       QStringLiteral("відпустку"), QStringLiteral("рахунок"),
    };
    QString d;
    // The product is unsigned and wraps, so the remainder is never negative and can index the word
    // list.
    int x = n * 2654435761u % 1000003;
    // For n = 0, x runs 0, 13, 14, 15, 15 and picks words 0, 1, 2, 3, 3; that makes 36 characters,
    // and the number 0 follows. The number at the end is what keeps two descriptions apart when
    // their words agree.
    while (d.size() < 34) {
        d += words[x % words.size()] + QLatin1Char(' ');
        x = x / 7 + 13;
    }
    return d + QString::number(n);
}

QString catalogof(int documents) {
    const QString dir = benchroot() + QString::number(documents) + QLatin1Char('/');
    // The marker is written last, so a directory without it is left from an interrupted run and is
    // made again from nothing.
    if (QFile::exists(dir + "complete")) return dir;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    // 10 documents give 2 folders of 5, so cabinets 0 and 1 both have one; 1,000,000 give 10,000
    // folders of 100. A remainder is dropped: 11 documents make 10.
    const int perfolder = std::clamp(documents / 2, 1, 100);
    const int folders = documents / perfolder;
    QByteArray bookcase;
    int doc = 0;
    for (int c = 0; c < cabinets; ++c) {
        const QString cab = QStringLiteral("cab%1/").arg(c);
        bookcase += cp1251(
            QStringLiteral("[%1]\r\nDescription=Шафа номер %1\r\nPath=%2\r\n").arg(c).arg(cab));
        QDir().mkpath(dir + cab);
        QByteArray folderini;
        // Folder f goes to cabinet f % 10, while doc counts on in writing order: with folders of
        // 100, documents 100 to 199 are in folder 10, the second of cabinet 0, not in folder 1.
        for (int f = c; f < folders; f += cabinets) {
            const QString name =
                catalog::generatedname(QDateTime(QDate(2000, 1, 1), QTime(0, 0)).addSecs(f * 61));
            const QString section = name + QString::number(f);
            folderini += cp1251(
                QStringLiteral("[%1]\r\nDescription=Папка %2\r\n").arg(section, description(f)));
            QDir().mkpath(dir + cab + section);
            QByteArray docini;
            for (int d = 0; d < perfolder; ++d, ++doc)
                docini += cp1251(QStringLiteral("[%1%2.doc]\r\nDescription=%3\r\n")
                                     .arg(name)
                                     .arg(d)
                                     .arg(description(doc)));
            writefile(dir + cab + section + "/DOC.INI", docini);
        }
        writefile(dir + cab + "FOLDER.INI", folderini);
    }
    writefile(dir + "bookcase.ini", bookcase);
    QDir().mkpath(dir + "midi");
    writefile(dir + "complete", "");
    return dir;
}

QStringList inifiles(const QString& dir) {
    QStringList files{dir + "bookcase.ini"};
    for (int c = 0; c < cabinets; ++c) {
        const QString cab = dir + QStringLiteral("cab%1/").arg(c);
        files << cab + "FOLDER.INI";
        // Every subdirectory counts as a folder, even one without a DOC.INI, such as the template
        // directory the operations benchmark adds to cab0. Readers of the list must pass over a
        // path that does not open.
        for (const QString& f : QDir(cab).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            files << cab + f + "/DOC.INI";
    }
    return files;
}

OneChange onechange(const QString& dir) {
    OneChange c;
    // The listing is sorted by name, so the choice is the same each time; the cabinet needs at
    // least one folder.
    c.path = dir + "cab0/" + QDir(dir + "cab0").entryList(QDir::Dirs | QDir::NoDotAndDotDot)[0] +
             "/DOC.INI";
    QFile in(c.path);
    if (!in.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(c.path));
    c.original = in.readAll();
    c.edited = c.original;
    // 12 is the length of "Description=": the asterisk becomes the first character of the first
    // description, and the file's size changes by one byte.
    c.edited.replace(c.edited.indexOf("Description=") + 12, 0, "*");
    return c;
}

platform::TreeData catalogtree(int documents) {
    constexpr int documentsperfolder = 100;
    // Folders always hold 100 here, so fewer than 100 documents give bare cabinets; 10,000 give 10
    // + 100 + 10,000 nodes.
    const int folders = documents / documentsperfolder;
    platform::TreeData tree;
    tree.reserve(cabinets + folders + documents);
    int doc = 0;
    for (int c = 0; c < cabinets; ++c) {
        // add returns the new node's index, which its children then name as their parent; -1
        // stands for no parent.
        const int cabinet = tree.add(-1, QStringLiteral("Шафа номер %1").arg(c), 0, 9);
        for (int f = c; f < folders; f += cabinets) {
            const int folder = tree.add(cabinet, QStringLiteral("Папка ") + description(f), 1, 1);
            for (int d = 0; d < documentsperfolder; ++d)
                tree.add(folder, description(doc++), 3, 4);
        }
    }
    return tree;
}

} // namespace bench
