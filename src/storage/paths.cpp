// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/paths.h"

#include "platform/errors.h"
#include "storage/drivemap.h"
#include "storage/fileops.h"
#include "storage/smbclient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace platform {

namespace {

QString& programdiroverride() {
    static QString dir;
    return dir;
}

QString withseparator(QString dir) {
    if (!dir.endsWith(separator)) dir += separator;
    return dir;
}

qsizetype lastseparator(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isseparator(path[i])) return i;
    return -1;
}

bool existsondisk(const QString& path) {
    return fileops().exists(path);
}

// The entry of `dir` that equals `name` without regard to case; of several
// twins the first in plain order, so the choice does not depend on readdir.
QString caseinsensitivetwin(const QString& dir, const QString& name) {
    std::vector<DirEntry> entries;
    try {
        entries = fileops().listdir(dir);
    } catch (const Error&) {
        return {}; // an unreadable directory hides its twins as a missing one does
    }
    QString best;
    for (const DirEntry& e : entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0 && (best.isNull() || e.name < best))
            best = e.name;
    return best;
}

QString resolvecase(const QString& path) {
    const QStringList parts = path.split(separator);
    QString out = QStringLiteral("/");
    bool resolving = true;
    for (qsizetype i = 1; i < parts.size(); ++i) { // parts[0] is before the root '/'
        const QString& part = parts[i];
        if (part.isEmpty()) continue;
        QString chosen = part;
        if (resolving && !existsondisk(out + part)) {
            const QString twin = caseinsensitivetwin(out, part);
            if (twin.isNull())
                resolving = false; // nothing below a missing piece can be found
            else
                chosen = twin;
        }
        out += chosen;
        out += separator;
    }
    if (!path.endsWith(separator) && out.size() > 1) out.chop(1);
    return out;
}

} // namespace

QString programdir() {
    if (!programdiroverride().isEmpty()) return programdiroverride();
    static QString cached;
    if (cached.isEmpty()) {
        const QString dir = QCoreApplication::applicationDirPath();
        if (dir.isEmpty()) return {};
        const QString canonical = QFileInfo(dir).canonicalFilePath();
        cached = withseparator(canonical.isEmpty() ? dir : canonical);
    }
    return cached;
}

void setprogramdir(const QString& dir) {
    programdiroverride() = dir.isEmpty() ? QString() : withseparator(dir);
}

QString dirpart(const QString& path) {
    return path.left(lastseparator(path) + 1);
}

QString namepart(const QString& path) {
    return path.mid(lastseparator(path) + 1);
}

QString diskpathasspelled(const QString& catalogpath, const QString& programdir) {
    QString path = catalogpath;
    path.replace(QLatin1Char('\\'), separator);
    // A share of the built-in client: its server matches names without regard to case.
    if (issmbpath(path)) return path;
    mapwindowsroot(path);
    // A Windows drive or share of the built-in client leads to a share too.
    if (issmbpath(path)) return path;
    if (!path.startsWith(separator)) path.prepend(programdir);
    return path;
}

QString diskpath(const QString& catalogpath) {
    const QString path = diskpathasspelled(catalogpath, programdir());
    if (issmbpath(path)) return path; // its server matches names without regard to case
    if (!path.startsWith(separator) || existsondisk(path))
        return path; // the first: no program directory known yet
    return resolvecase(path);
}

} // namespace platform
