// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qttexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace app {

// Loads qtbase_uk from Qt's translations directory once and remembers it in a static, so later
// calls return true at once; a failed load is not remembered, and the next call tries again.
bool loadqttexts() {
    static QTranslator* installed = nullptr;
    if (installed) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_uk"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace app
