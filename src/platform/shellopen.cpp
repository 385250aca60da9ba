#include "platform/shellopen.h"

#include "platform/paths.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

namespace platform {

namespace {

const QString opener = QStringLiteral("xdg-open");

} // namespace

void launchfile(const QString& name, const QString& parameters, const QString& directory,
                int showmode) {
    // xdg-open takes exactly one document and no arguments for it, and the
    // started application's window is placed by the desktop, not by us.
    Q_UNUSED(parameters);
    Q_UNUSED(showmode);
    if (name.isEmpty()) return; // no document, nothing to open
    QString document = diskpath(directory + name);
    // Always absolute: a name like "-x" or "mailto:x" must stay a file name,
    // never an option or a URL to xdg-open.
    if (!QDir::isAbsolutePath(document)) document = QDir::current().absoluteFilePath(document);
    // No shell in between, so quotes, blanks, ';' or $() in a name are just
    // characters. A failed start (no xdg-open, missing directory) is not
    // reported, as nothing of the launch ever is.
    QProcess::startDetached(opener, {document}, diskpath(directory));
}

} // namespace platform
