// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/installlayout.h"

#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace platform {

namespace {

QString withseparator(QString dir) {
    if (!dir.endsWith(separator)) dir += separator;
    return dir;
}

bool isdirectory(const QString& path) {
    const std::optional<FileInfo> info = fileops().stat(path);
    return info && info->isdir;
}

// The demo's files and directories, copied one by one with their times.
void copytree(const QString& from, const QString& to) {
    fileops().makedir(to);
    for (const DirEntry& entry : fileops().listdir(from)) {
        const QString source = from + separator + entry.name;
        const QString target = to + separator + entry.name;
        if (isdirectory(source))
            copytree(source, target);
        else
            fileops().copynoreplace(source, target);
    }
}

// Best effort: what a failed copy left in the hidden sibling. A link is
// removed, never followed; what is still there after removequietly is a
// directory with entries.
void removetree(const QString& path) {
    std::vector<DirEntry> entries;
    try {
        entries = fileops().listdir(path);
    } catch (const Error&) {
    }
    for (const DirEntry& entry : entries) {
        const QString inner = path + separator + entry.name;
        fileops().removequietly(inner);
        if (fileops().exists(inner)) removetree(inner);
    }
    fileops().removequietly(path);
}

// Makes the missing parents of `dir` (XDG_DATA_HOME need not exist yet), as
// mkdir -p does: one that another start makes meanwhile is as good as ours.
void makeparents(const QString& dir) {
    const QString parent = QFileInfo(dir).path();
    if (parent == dir || parent.isEmpty() || fileops().stat(parent)) return;
    makeparents(parent);
    try {
        fileops().makedir(parent);
    } catch (const IOError& error) {
        if (error.code() != iocode::alreadyexists || !isdirectory(parent)) throw;
    }
}

Error cannotmake(const QString& dir, const QString& why) {
    return Error(QStringLiteral("Не вдалося створити каталог програми %1: %2").arg(dir, why));
}

// A symbolic link where the directory goes that leads to nothing: the user
// must mend or remove it, so it is named for what it is, not as "exists".
void refuselinktonothing(const QString& dir, const QString& shown) {
    QString target;
    try {
        target = fileops().linktarget(dir);
    } catch (const IOError& error) {
        if (error.code() != ioerrorcode(ELOOP)) throw cannotmake(shown, error.message());
        throw cannotmake(shown, QStringLiteral("це символьне посилання, що веде по колу саме на "
                                               "себе; виправте або видаліть його"));
    }
    if (target != dir)
        throw cannotmake(shown, QStringLiteral("це символьне посилання на %1, якого немає; "
                                               "виправте або видаліть його")
                                    .arg(target));
}

// The hidden copies that first starts of ours make beside `dir`: temporary
// names of `dir` that are directories themselves (never a link).
QStringList hiddencopies(const QString& dir) {
    const QString parent = QFileInfo(dir).path();
    const QString prefix = QLatin1Char('.') + QFileInfo(dir).fileName() + QStringLiteral(".tmp-");
    QStringList copies;
    std::vector<DirEntry> entries;
    try {
        entries = fileops().listdir(parent);
    } catch (const IOError&) {
        return {};
    }
    for (const DirEntry& entry : entries) {
        const QString path = parent + separator + entry.name;
        if (entry.name.startsWith(prefix) && isourtemporary(entry.name) &&
            QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            copies << path;
    }
    return copies;
}

// First starts take the lock of the directory that gets the per-user
// catalog, so while it is held no other start copies there, and a copy left
// beside it was left by a start that was killed (the lock went with it).
// Nothing when the file system has no such lock: the copy is still made
// aside and renamed into place, so a race costs nothing but a leftover.
std::unique_ptr<DirLock> lockfirststarts(const QString& dir) {
    try {
        return fileops().lockdir(QFileInfo(dir).path());
    } catch (const IOError&) {
        return nullptr;
    }
}

void removecopies(const QStringList& copies) {
    for (const QString& copy : copies)
        removetree(copy);
}

} // namespace

ProgramDirChoice chooseprogramdir(const QString& exedir, const QString& xdgdatahome,
                                  const QString& home) {
    const QString own = withseparator(exedir);
    const QString share = QDir::cleanPath(own + QStringLiteral("../share/foldarium")) + separator;
    if (fileops().stat(diskpath(own + QStringLiteral("bookcase.ini"))) || !isdirectory(share))
        return {own, {}};

    QString data;
    if (QDir::isAbsolutePath(xdgdatahome))
        data = xdgdatahome;
    else if (QDir::isAbsolutePath(home))
        data = withseparator(home) + QStringLiteral(".local/share");
    else
        throw Error(QStringLiteral("Не вдалося знайти каталог даних користувача: не задано ні "
                                   "XDG_DATA_HOME, ні HOME"));
    const QString dir = QDir::cleanPath(data + QStringLiteral("/foldarium")) + separator;
    if (fileops().stat(dir)) return {dir, {}};
    return {dir, share + QStringLiteral("demo/")};
}

void makeprogramdir(const ProgramDirChoice& choice) {
    const QString dir = choice.dir.endsWith(separator) ? choice.dir.chopped(1) : choice.dir;
    if (const std::optional<FileInfo> info = fileops().stat(dir)) {
        if (!info->isdir) throw cannotmake(choice.dir, QStringLiteral("це не каталог"));
        return;
    }
    if (choice.demo.isEmpty()) throw cannotmake(choice.dir, IOError::text(iocode::pathnotfound));
    const QString demo = choice.demo.endsWith(separator) ? choice.demo.chopped(1) : choice.demo;
    if (!isdirectory(demo))
        throw cannotmake(choice.dir,
                         QStringLiteral("немає демонстраційного каталогу %1").arg(choice.demo));
    refuselinktonothing(dir, choice.dir);
    QString temporary;
    try {
        makeparents(dir);
        const std::unique_ptr<DirLock> lock = lockfirststarts(dir);
        if (lock) {
            removecopies(hiddencopies(dir));
            if (isdirectory(dir)) return; // another start made it while we waited
        }
        temporary = temporaryname(dir);
        copytree(demo, temporary);
        fileops().renamenoreplace(temporary, dir);
    } catch (const IOError& error) {
        if (!temporary.isEmpty()) removetree(temporary);
        // Another start made it meanwhile: theirs is as good as ours.
        if (error.code() == iocode::alreadyexists && isdirectory(dir)) return;
        throw cannotmake(choice.dir, error.message());
    }
}

void removeabandonedcopies(const QString& programdir) {
    const QString dir = programdir.endsWith(separator) ? programdir.chopped(1) : programdir;
    if (hiddencopies(dir).isEmpty()) return; // the usual case: no lock taken
    if (const std::unique_ptr<DirLock> lock = lockfirststarts(dir)) removecopies(hiddencopies(dir));
}

QString helperprogram(const QString& exedir, const QString& name) {
    const QString beside = withseparator(exedir) + name;
    const QString installed =
        withseparator(exedir) + QStringLiteral("../libexec/foldarium/") + name;
    if (!fileops().exists(beside) && fileops().exists(installed)) return QDir::cleanPath(installed);
    return beside;
}

QString settleprogramdir() {
    const QString exe = QCoreApplication::applicationDirPath();
    const QString canonical = QFileInfo(exe).canonicalFilePath();
    const ProgramDirChoice choice =
        chooseprogramdir(canonical.isEmpty() ? exe : canonical,
                         qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("HOME"));
    if (!choice.demo.isEmpty() || !isdirectory(choice.dir))
        makeprogramdir(choice);
    else if (choice.dir != withseparator(exe) && choice.dir != withseparator(canonical))
        removeabandonedcopies(choice.dir);
    setprogramdir(choice.dir);
    return choice.dir;
}

} // namespace platform
