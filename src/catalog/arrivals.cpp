// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/arrivals.h"

#include "catalog/catalogpaths.h"
#include "platform/cp1251.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "storage/filestamp.h"

#include <QSet>

namespace catalog {

// A section header ends at "]" or at the line break, so a name like "a]b.txt" could not be read
// back whole; blanks at either end and characters outside cp1251 are refused too.
bool fitsinsection(const QString& name) {
    return platform::cp1251::encodable(name) && !name.contains(QLatin1Char(']')) &&
           !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n')) &&
           name == name.trimmed();
}

// The current time is taken anew on each call, so entries of one listing may carry different
// second times.
QString arrivaldescription(const QString& file) {
    // The c of "cтвор" is the Latin c.
    return QStringLiteral("НОВИЙ ДОКУМЕНТ cтвор.-") +
           platform::datetimetext(platform::filestamp(file)) + QStringLiteral(" пост. ") +
           platform::datetimetext(platform::now());
}

Arrivals findarrivals(const QString& folderdir, const QStringList& files,
                      const QStringList& sections) {
    // Holds case-folded names, so a section "ACT.TXT" covers a file "act.txt".
    QSet<QString> known;
    for (const QString& s : sections)
        known.insert(s.toCaseFolded());
    Arrivals found;
    for (const QString& name : files) {
        if (isdocini(name) || known.contains(name.toCaseFolded())) continue;
        // Tested before the disk is asked, so an unfit name never lands in `gone`.
        if (!fitsinsection(name)) {
            found.unfit.append(name);
            continue;
        }
        QString description;
        try {
            description = arrivaldescription(documentpath(folderdir, name));
        } catch (const platform::Error&) {
            found.gone.append(name); // its time is the date error of a missing file
            continue;
        }
        found.entries.append({name, key::description, description});
        // Reached only by names given an entry: unfit or gone ones stay unknown.
        known.insert(name.toCaseFolded());
    }
    return found;
}

} // namespace catalog
