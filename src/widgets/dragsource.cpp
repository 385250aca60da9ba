// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/dragsource.h"

#include "desktop/shellopen.h"
#include "storage/paths.h"
#include "storage/smbclient.h"

#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace widgets {

namespace {

TDropFileSource::Starter& starterslot() {
    static TDropFileSource::Starter starter;
    return starter;
}

} // namespace

QMimeData* makefiledragdata(const QStringList& diskpaths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    urls.reserve(diskpaths.size());
    for (const QString& path : diskpaths)
        urls.append(QUrl::fromLocalFile(path)); // percent-encodes blanks, '#', '%'
    data->setUrls(urls);
    data->setText(diskpaths.join(QLatin1Char('\n')));
    return data;
}

void TDropFileSource::setstarter(Starter starter) {
    starterslot() = std::move(starter);
}

void TDropFileSource::Execute(QWidget* source) {
    if (Files.isEmpty()) return;
    QStringList diskpaths;
    diskpaths.reserve(Files.size());
    for (const QString& file : Files) {
        const QString path = platform::diskpath(file);
        if (!platform::issmbpath(path)) {
            diskpaths.append(path);
            continue;
        }
        // A share of the built-in client has no path another program could
        // read: a read-only copy in the user's cache goes instead.
        const QString copy = platform::smblocalcopy(path);
        if (!copy.isEmpty()) diskpaths.append(copy);
    }
    if (diskpaths.isEmpty()) return;
    if (starterslot()) {
        starterslot()(source, diskpaths);
        return;
    }
    // No drag picture is set. Qt deletes the drag when it ends;
    // how it ended is of no interest, the receiver does the copying.
    auto* drag = new QDrag(source);
    drag->setMimeData(makefiledragdata(diskpaths));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace widgets
