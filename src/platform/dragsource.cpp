#include "platform/dragsource.h"

#include "platform/paths.h"

#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace platform {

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
    for (const QString& file : Files)
        diskpaths.append(diskpath(file));
    if (starterslot()) {
        starterslot()(source, diskpaths);
        return;
    }
    // No picture: QDrag shows none unless one is set. The receiver copies the
    // file; how the drag ended is of no interest here.
    auto* drag = new QDrag(source);
    drag->setMimeData(makefiledragdata(diskpaths));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    drag->deleteLater();
}

} // namespace platform
