// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/images.h"

#include "widgets/svgicon.h"

#include <QStringList>

// The library is static, so nothing would pull its resource object into a
// program; registering it here gives every user of the pictures their files.
static void registerpictures() {
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}

namespace app {

namespace {

QList<QIcon> icons(const QStringList& names) {
    registerpictures();
    QList<QIcon> list;
    list.reserve(names.size());
    for (const QString& name : names)
        list.append(widgets::svgicon(QStringLiteral(":/icons/%1.svg").arg(name)));
    return list;
}

} // namespace

QList<QIcon> treeimages() {
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names.append(QStringLiteral("tree%1").arg(i));
    return icons(names);
}

QList<QIcon> toolbarimages() {
    return icons({QStringLiteral("tb_font"), QStringLiteral("tb_properties"),
                  QStringLiteral("tb_music"), QStringLiteral("tb_service"),
                  QStringLiteral("tb_about")});
}

} // namespace app
