/*
 * Settles at start-up which directory holds the program's data, and fills it from the installed
 * demo when it does not exist yet. settleprogramdir passes the executable's real path and the
 * environment to chooseprogramdir, which only looks at the disk and returns a choice.
 * makeprogramdir then acts on that choice: it copies the demo to a temporary sibling and renames
 * it into place. The result goes to setprogramdir only after both steps succeed, since either may
 * throw.
 */
#include "platform/installlayout.h"

#include "platform/errors.h"
#include "platform/fileops.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    // Throws when `to` already exists, so a copy is never mixed into an older directory.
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
    // A plain file or a missing path cannot be listed; the list then stays empty and the recursion
    // ends here.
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

// Makes the missing parents of `dir` (XDG_DATA_HOME need not exist yet).
void makeparents(const QString& dir) {
    const QString parent = QFileInfo(dir).path();
    // The climb ends at the first parent that exists, or at the root, which is its own parent.
    // With only /home/u present, /home/u/.local/share/foldarium gets .local and then share, but
    // not foldarium itself.
    if (parent == dir || parent.isEmpty() || fileops().stat(parent)) return;
    makeparents(parent);
    fileops().makedir(parent);
}

Error cannotmake(const QString& dir, const QString& why) {
    return Error(QStringLiteral("Не вдалося створити каталог програми %1: %2").arg(dir, why));
}

} // namespace

ProgramDirChoice chooseprogramdir(const QString& exedir, const QString& xdgdatahome,
                                  const QString& home) {
    const QString own = withseparator(exedir);
    // An exedir of /usr/bin gives /usr/share/foldarium/; cleanPath drops a trailing separator, so
    // it is added afterwards.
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
    // With its trailing separator a plain file of this name is not found, so the demo is filled in
    // and makeprogramdir reports the obstacle.
    if (fileops().stat(dir)) return {dir, {}};
    return {dir, share + QStringLiteral("demo/")};
}

void makeprogramdir(const ProgramDirChoice& choice) {
    // Without the separator the parent and the temporary name are worked out beside the directory,
    // not inside it.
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
    // Still empty in the handler when making the parents failed, so there is no copy to clear
    // away.
    QString temporary;
    try {
        makeparents(dir);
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

QString settleprogramdir() {
    const QString exe = QCoreApplication::applicationDirPath();
    // Links are resolved first, so ../share is sought beside the real executable; the result is
    // empty when the path cannot be resolved.
    const QString canonical = QFileInfo(exe).canonicalFilePath();
    const ProgramDirChoice choice =
        chooseprogramdir(canonical.isEmpty() ? exe : canonical,
                         qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("HOME"));
    // A missing directory without a demo goes there too, for the error it throws.
    if (!choice.demo.isEmpty() || !isdirectory(choice.dir)) makeprogramdir(choice);
    setprogramdir(choice.dir);
    return choice.dir;
}

} // namespace platform
