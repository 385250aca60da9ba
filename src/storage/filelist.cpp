// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/filelist.h"

#include "storage/fileops.h"
#include "storage/paths.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace platform {

QStringList listfiles(const QString& dir) {
    QStringList names;
    for (DirEntry& entry : fileops().listdir(diskpath(dir)))
        if (entry.isregular && !entry.name.startsWith(QLatin1Char('.')))
            names.push_back(std::move(entry.name));

    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names the collator calls equal ("a" and "A") still get one fixed order.
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

void TFileListBox::SetDirectory(const QString& dir) {
    // Read first, so a failure leaves the listing as it was.
    QStringList items = listfiles(dir);
    m_dir = dir;
    m_items = std::move(items);
}

void TFileListBox::Update() {
    m_items = listfiles(m_dir);
}

} // namespace platform
