// SPDX-License-Identifier: GPL-3.0-or-later
// Deletes into the trash and their undo, killed at random moments. After each
// kill the document is in exactly one place (its folder or the trash) with its
// bytes, no entry names a file that is not there, and the infos a kill left
// without their file are counted; removing them leaves every info with its
// file and every trashed file with its info, so none are left.
#include "torture.h"

#include "catalog/catalogpaths.h"
#include "operations/operations.h"
#include "platform/errors.h"
#include "storage/inifile.h"
#include "storage/trash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace torture {

namespace {

const QString name = QStringLiteral("d.txt");
const QByteArray bytes = QByteArrayLiteral("документ\r\n");
const QString description = QStringLiteral("Документ у кошику");

// The catalog's one folder with its one document, and no trash yet.
void lay(const QString& root) {
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("cab/F0"));
    QDir().mkpath(root + QStringLiteral("xdg"));
    QFile file(root + QStringLiteral("cab/F0/") + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot lay out the catalog");
    file.close();
    platform::TIniFile(root + QStringLiteral("cab/F0/DOC.INI"))
        .WriteString(name, QStringLiteral("Description"), description);
    platform::TIniFile(root + QStringLiteral("cab/FOLDER.INI"))
        .WriteString(QStringLiteral("F0"), QStringLiteral("Description"), QStringLiteral("Папка"));
}

// The child: into the trash, back, into the trash, ... until it is killed.
void work(const QString& root, std::shared_ptr<const operations::UndoRecord>& last, int step) {
    const operations::DocumentRef doc{root + QStringLiteral("cab/F0/"), name};
    if (step % 2 == 0) {
        const operations::DeleteOutcome out = operations::deletedocument(doc, description);
        if (!out.done() || !out.undo) throw std::runtime_error("the delete was refused");
        last = out.undo;
    } else {
        const operations::Outcome out = operations::undo(*last);
        if (!out.done())
            throw std::runtime_error("the undo was refused: " + out.refusal.toStdString());
    }
}

QStringList names(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden);
}

// Infos in the trash whose file is not in files/.
int orphans(const QString& trash) {
    int n = 0;
    const QStringList files = names(trash + QStringLiteral("files"));
    for (const QString& info : names(trash + QStringLiteral("info")))
        if (!files.contains(info.chopped(10))) ++n; // ".trashinfo"
    return n;
}

// What is wrong after a kill, or nothing.
QString check(const QString& root, const QString& trash) {
    const QString place = root + QStringLiteral("cab/F0/") + name;
    const QStringList trashed = names(trash + QStringLiteral("files"));
    const int copies = int(QFile::exists(place)) + int(trashed.size());
    if (copies != 1) return QStringLiteral("the document is in %1 places").arg(copies);
    QFile file(QFile::exists(place) ? place : trash + QStringLiteral("files/") + trashed[0]);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytes)
        return QStringLiteral("the document's bytes changed");
    const bool entry = platform::TIniFile(root + QStringLiteral("cab/F0/DOC.INI"))
                           .read()
                           .sections()
                           .contains(name, Qt::CaseInsensitive);
    if (entry && !QFile::exists(place)) return QStringLiteral("an entry without its file");
    for (const QString& f : trashed)
        if (!QFile::exists(trash + QStringLiteral("info/") + f + QStringLiteral(".trashinfo")))
            return f + QStringLiteral(" is in the trash without its info");
    return {};
}

} // namespace

int trashmain(int kills, std::uint32_t seed) {
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    // The home trash, on the catalog's volume, inside the scratch directory.
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("xdg")).toLocal8Bit());
    const QString trash = root + QStringLiteral("xdg/Trash/");
    std::mt19937 rng(seed);
    int failures = 0, leftby = 0, left = 0;
    for (int round = 0; round < kills; ++round) {
        lay(root);
        std::shared_ptr<const operations::UndoRecord> last;
        runandkill([&](int step) { work(root, last, step); }, rng, 20000);
        const int found = orphans(trash);
        leftby += found > 0;
        QString why = check(root, trash);
        // No trashing runs now: every info without its file is surely left over.
        if (why.isEmpty() && QDir(trash).exists())
            (void)platform::removeorphaninfos({trash, {}}, 0);
        if (why.isEmpty() && orphans(trash) != 0) {
            ++left;
            why = QStringLiteral("infos without their file are left: ") +
                  names(trash + QStringLiteral("info")).join(QLatin1Char(' '));
        }
        if (why.isEmpty()) why = check(root, trash);
        if (!why.isEmpty()) {
            ++failures;
            std::fprintf(stderr, "round %d: %s\n", round, qPrintable(why));
        }
    }
    std::printf("torture trash: %d kills, %d of them left an info without its file (after the "
                "clean-up: %d), %d failures\n",
                kills, leftby, left, failures);
    return failures == 0 ? 0 : 1;
}

} // namespace torture
