// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/trash.h"

#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/fileops_posix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStorageInfo>
#include <chrono>

namespace platform {

namespace {

const QString filesdir = QStringLiteral("files/");
const QString infodir = QStringLiteral("info/");
const QString infosuffix = QStringLiteral(".trashinfo");
constexpr unsigned privatemode = 0700;
// Names tried in one trash before giving up (a.txt, a.2.txt, ... a.10000.txt).
constexpr int maxnames = 10000;

QString withslash(QString dir) {
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

QString withoutslash(QString dir) {
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString parentdir(const QString& path) {
    return QFileInfo(withoutslash(path)).path();
}

QString filename(const QString& path) {
    return withoutslash(path).section(QLatin1Char('/'), -1);
}

// Makes `dir` and its missing parents, each private to the user.
void makepath(const QString& dir) {
    const QString d = withoutslash(dir);
    if (posix::linkstatus(d)) return;
    const QString parent = parentdir(d);
    if (parent != d) makepath(parent);
    fileops().makedir(d);
    fileops().setmodebits(d, privatemode);
}

// A directory that this user's trash may live in: made private when missing;
// otherwise a directory itself (no link) of this user.
bool owndirectory(const QString& dir) {
    const QString d = withoutslash(dir);
    const auto status = posix::linkstatus(d);
    if (!status) {
        try {
            fileops().makedir(d);
        } catch (const IOError&) {
            return false;
        }
        fileops().setmodebits(d, privatemode);
        return true;
    }
    return status->isdir && !status->islink && status->owner == posix::userid();
}

// `dir` as a trash of this user, with files/ and info/, or nothing.
std::optional<TrashDir> usabletrash(const QString& dir, const QString& top) {
    if (!owndirectory(dir) || !owndirectory(dir + filesdir) || !owndirectory(dir + infodir))
        return std::nullopt;
    return TrashDir{dir, top};
}

// The nearest directory at or above `path` that exists.
QString existingancestor(QString path) {
    path = withoutslash(path);
    while (!posix::linkstatus(path)) {
        const QString parent = parentdir(path);
        if (parent == path) break;
        path = parent;
    }
    return path;
}

QString mountof(const QString& path) {
    const QStorageInfo volume(existingancestor(path));
    return volume.isValid() ? withslash(volume.rootPath()) : QString();
}

// The candidate name `n` (from 1) for `name`: the name, then a.2.txt, a.3.txt...
QString trashname(const QString& name, int n) {
    if (n == 1) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QLatin1Char('.') + QString::number(n);
    return dot <= 0 ? name + number : name.left(dot) + number + name.mid(dot);
}

// The file's absolute path with its directory's links resolved, so that it
// can be compared with the volume's top directory.
QString realpath(const QString& path) {
    const QString dir = QFileInfo(parentdir(path)).canonicalFilePath();
    return dir.isEmpty() ? path : withslash(dir) + filename(path);
}

// Desktop-entry escapes, so a value stays on its line and keeps its blanks.
QString escaped(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

QString unescaped(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar c = value[++i];
        if (c == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (c == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (c == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (c == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

} // namespace

QString hometrashdir() {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(data)) return withslash(data) + QStringLiteral("Trash/");
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home)) return withslash(home) + QStringLiteral(".local/share/Trash/");
    return {};
}

std::optional<TrashDir> hometrash() {
    const QString dir = hometrashdir();
    if (dir.isEmpty()) return std::nullopt;
    try {
        makepath(dir);
        makepath(dir + filesdir);
        makepath(dir + infodir);
    } catch (const IOError&) {
        return std::nullopt;
    }
    for (const QString& d : {dir, dir + filesdir, dir + infodir}) {
        const auto info = fileops().stat(d);
        if (!info || !info->isdir) return std::nullopt;
    }
    return TrashDir{dir, {}};
}

std::optional<TrashDir> volumetrash(const QString& top) {
    const QString uid = QString::number(posix::userid());
    const QString root = withslash(top);
    // The administrator's shared trash counts only when it is a real
    // directory with the sticky bit: a link, or one without the bit, could
    // let another user take the files.
    const auto shared = posix::linkstatus(root + QStringLiteral(".Trash"));
    if (shared && shared->isdir && !shared->islink && shared->sticky) {
        if (auto trash =
                usabletrash(root + QStringLiteral(".Trash/") + uid + QLatin1Char('/'), root))
            return trash;
    }
    return usabletrash(root + QStringLiteral(".Trash-") + uid + QLatin1Char('/'), root);
}

std::optional<TrashDir> trashfor(const QString& path) {
    const QString volume = mountof(parentdir(path));
    if (volume.isEmpty()) return std::nullopt;
    const QString home = hometrashdir();
    if (!home.isEmpty() && mountof(home) == volume) return hometrash();
    return volumetrash(volume);
}

QByteArray trashinfotext(const QString& path, const TrashDir& trash, const QDateTime& when,
                         const TrashKeys& keys) {
    QString where = realpath(path);
    if (!trash.top.isEmpty() && where.startsWith(trash.top)) where = where.mid(trash.top.size());
    QByteArray text = "[Trash Info]\nPath=" + QFile::encodeName(where).toPercentEncoding("/") +
                      "\nDeletionDate=" +
                      when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() +
                      "\n";
    for (const auto& [key, value] : keys)
        text += key.toUtf8() + '=' + escaped(value).toUtf8() + '\n';
    return text;
}

std::optional<QString> trashinfovalue(const QByteArray& text, const QString& key) {
    const QByteArray prefix = key.toUtf8() + '=';
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(prefix)) return unescaped(QString::fromUtf8(line.mid(prefix.size())));
    return std::nullopt;
}

int removeorphaninfos(const TrashDir& trash, qint64 settledseconds) {
    const QString infos = trash.dir + infodir;
    const qint64 settledns =
        QDateTime::currentMSecsSinceEpoch() * 1000000 - settledseconds * 1000000000;
    int removed = 0;
    const QStringList entries =
        QDir(infos).entryList({QLatin1Char('*') + infosuffix}, QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        const QString name = entry.chopped(infosuffix.size());
        if (posix::linkstatus(trash.dir + filesdir + name)) continue; // its file is there
        const std::optional<FileInfo> info = fileops().stat(infos + entry);
        if (!info || !info->isregular) continue;
        // At 0 nothing is under way; the file system's clock may then even be
        // a little ahead of ours.
        if (settledseconds > 0 && info->mtimens > settledns) continue;
        fileops().removequietly(infos + entry);
        ++removed;
    }
    return removed;
}

namespace {

// Each trash is cleared of its settled orphans once a run, at its first use.
void clearorphansonce(const TrashDir& trash) {
    static QMutex guard;
    static QSet<QString> cleared;
    {
        const QMutexLocker lock(&guard);
        if (cleared.contains(trash.dir)) return;
        cleared.insert(trash.dir);
    }
    (void)removeorphaninfos(trash, orphansettledseconds);
}

} // namespace

TrashedFile reservetrash(const QString& path, const TrashDir& trash, const QDateTime& when,
                         const TrashKeys& keys) {
    clearorphansonce(trash);
    const QString original =
        QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    const QString name = filename(original);
    const QByteArray text = trashinfotext(original, trash, when, keys);
    for (int n = 1; n <= maxnames; ++n) {
        const QString candidate = trashname(name, n);
        const QString file = trash.dir + filesdir + candidate;
        // A file left in files/ without its info is not ours to replace either.
        if (posix::linkstatus(file)) continue;
        const QString info = trash.dir + infodir + candidate + infosuffix;
        try {
            fileops().writenew(info, text);
        } catch (const IOError& e) {
            if (e.code() == iocode::alreadyexists) continue; // taken meanwhile: the next name
            throw;
        }
        return {original, file, info};
    }
    throw IOError(183);
}

void fileintotrash(const TrashedFile& trashed) {
    try {
        fileops().renamenoreplace(trashed.original, trashed.file);
    } catch (const IOError&) {
        fileops().removequietly(trashed.info);
        throw;
    }
}

TrashedFile movetotrash(const QString& path, const TrashDir& trash, const QDateTime& when,
                        const TrashKeys& keys) {
    const TrashedFile trashed = reservetrash(path, trash, when, keys);
    fileintotrash(trashed);
    return trashed;
}

void restorefromtrash(const TrashedFile& trashed) {
    fileops().renamenoreplace(trashed.file, trashed.original);
    // The file is back; an info left over would only show a broken entry.
    try {
        fileops().removefile(trashed.info);
    } catch (const IOError&) {
        fileops().removequietly(trashed.info);
    }
}

} // namespace platform
