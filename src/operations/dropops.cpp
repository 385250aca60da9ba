// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped onto a folder from outside the catalog.
#include "operations/operations.h"
#include "operations/transaction.h"

#include "catalog/catalogpaths.h"
#include "catalog/schema.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/paths.h"

#include <QFileInfo>
#include <QSet>

namespace operations {

namespace {

using platform::fileops;

// The name a file keeps in the folder: the last part of its path.
QString nameof(const QString& path) {
    return QFileInfo(path).fileName();
}

// Files that cannot become documents: not there, not regular, hidden (a
// folder's listing never shows those, so they would never be registered).
QStringList unfit(const QStringList& files) {
    QStringList names;
    for (const QString& file : files) {
        const auto info = fileops().stat(file);
        const QString name = nameof(file);
        if (!info || !info->isregular || name.isEmpty() || name.startsWith(QLatin1Char('.')))
            names.append(name.isEmpty() ? file : name);
    }
    return names;
}

// Names that a section of DOC.INI cannot hold and give back unchanged: never registered.
QStringList unnameable(const QStringList& files) {
    QStringList names;
    for (const QString& file : files)
        if (const QString name = nameof(file); !catalog::fitsinsection(name)) names.append(name);
    return names;
}

// Names already in the folder (its twins in another letter case too) or
// twice among the files.
QStringList taken(const QString& folderdir, const QStringList& files) {
    QStringList names;
    QSet<QString> seen;
    for (const QString& file : files) {
        const QString name = nameof(file);
        const bool twice = seen.contains(name.toCaseFolded());
        seen.insert(name.toCaseFolded());
        if (twice || catalog::isdocini(name) ||
            fileops().stat(platform::diskpath(catalog::documentpath(folderdir, name))))
            names.append(name);
    }
    return names;
}

Outcome refusal(const QString& head, const QStringList& names) {
    return {head + QLatin1Char('\r') + names.join(QLatin1Char('\r')) +
            QStringLiteral("\rНІЧОГО НЕ СКОПІЙОВАНО")};
}

} // namespace

Outcome copyfilesin(const QString& folderdir, const QStringList& files) {
    if (const QStringList names = unfit(files); !names.isEmpty())
        return refusal(QStringLiteral("У ПАПКУ МОЖНА ПОКЛАСТИ ЛИШЕ ФАЙЛИ, НЕ ТЕКИ Й НЕ ПРИХОВАНІ "
                                      "ФАЙЛИ:"),
                       names);
    if (const QStringList names = unnameable(files); !names.isEmpty())
        return refusal(QStringLiteral("НАЗВИ ЦИХ ФАЙЛІВ НЕ МОЖНА ЗАПИСАТИ В КАТАЛОГ, "
                                      "ПЕРЕЙМЕНУЙТЕ ЇХ:"),
                       names);
    const QString taken_ = QStringLiteral("У ПАПЦІ ВЖЕ Є ДОКУМЕНТИ З ТАКИМИ НАЗВАМИ ФАЙЛІВ:");
    if (const QStringList names = taken(folderdir, files); !names.isEmpty())
        return refusal(taken_, names);

    Transaction tx;
    for (const QString& file : files) {
        const QString name = nameof(file);
        try {
            // Flushed before it is reported done, as every copy of a document.
            tx.copyfile(file, platform::diskpath(catalog::documentpath(folderdir, name)));
        } catch (const platform::IOError& e) {
            // Taken meanwhile, or the copy failed: the copies made so far go again.
            return e.code() == platform::iocode::alreadyexists
                       ? refusal(taken_, {name})
                       : Outcome{QStringLiteral("ПОМИЛКА КОПІЮВАННЯ")};
        }
    }
    // Taken back with the registration that follows (see joined()).
    return {{}, false, tx.commit(dropped, {catalog::docinipath(folderdir)})};
}

} // namespace operations
