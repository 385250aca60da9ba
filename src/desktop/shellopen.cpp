// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/shellopen.h"

#include "storage/fileops.h"
#include "storage/paths.h"
#include "storage/smbclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <set>

namespace platform {

namespace {

const QString opener = QStringLiteral("xdg-open");

// xdg-open's exit codes: 2 a file missing, 3 no method of opening (no
// application for the type), 4 the action failed (the application did not
// start, or, where xdg-open waits for it, ran and ended with an error).
OpenFailure failureofexit(int code) {
    switch (code) {
    case 2:
        return OpenFailure::Missing;
    case 3:
        return OpenFailure::NoApplication;
    case 4:
        return OpenFailure::NotStarted;
    default:
        return OpenFailure::Other;
    }
}

OpenedCopy& copyopened() {
    static OpenedCopy told;
    return told;
}

// The user told where the copy that opened lies, once xdg-open has it.
void tellcopy(const QString& target) {
    const OpenedCopy told = copyopened();
    if (!told || !QDir::isAbsolutePath(target)) return; // a URL: the share itself opened
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [told, target] { told(target); }, Qt::QueuedConnection);
}

// What a bounded run of xdg-mime prints, trimmed; empty when it fails.
QString xdgmime(const QStringList& arguments) {
    QProcess query;
    query.setStandardInputFile(QProcess::nullDevice());
    query.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    query.start(QStringLiteral("xdg-mime"), arguments);
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput())
        .section(QLatin1Char(';'), 0, 0)
        .trimmed();
}

// The first word of the Exec line of desktop entry `file`, as xdg-open reads it.
QString execprogram(const QString& file) {
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly)) return {};
    bool ingroup = false;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            ingroup = line == QStringLiteral("[Desktop Entry]");
        else if (ingroup && line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    }
    return {};
}

// The program that xdg-open starts for `target`: from the desktop entry that
// xdg-mime names as the default for its type, looked up where xdg-open looks.
QString associatedprogram(const QString& target) {
    const QString type =
        QFileInfo(target).isDir()
            ? QStringLiteral("inode/directory")
            : xdgmime({QStringLiteral("query"), QStringLiteral("filetype"), target});
    if (type.isEmpty()) return {};
    const QString entry = xdgmime({QStringLiteral("query"), QStringLiteral("default"), type});
    if (entry.isEmpty()) return {};
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty()) system = QStringLiteral("/usr/local/share/:/usr/share/");
    QString vendored = entry; // vendor-app.desktop may also be vendor/app.desktop
    if (const qsizetype dash = entry.indexOf(QLatin1Char('-')); dash >= 0)
        vendored[dash] = QLatin1Char('/');
    for (const QString& dir : (home + QLatin1Char(':') + system).split(QLatin1Char(':'))) {
        if (dir.isEmpty()) continue;
        const QString apps = dir + QStringLiteral("/applications/");
        for (const QString& name : {entry, vendored})
            if (QFileInfo(apps + name).isFile()) return execprogram(apps + name);
    }
    return {};
}

// Whether `program` (a path, or a name on PATH) can be started: an executable
// ELF file, or a script whose interpreter can be started in turn.
bool startable(const QString& program, int depth = 0) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty() || depth > 4) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(256);
    if (head.startsWith("\177ELF")) return true;
    if (!head.startsWith("#!")) return false;
    const QString interpreter = QString::fromLocal8Bit(head.mid(2).split('\n').value(0))
                                    .section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    return QDir::isAbsolutePath(interpreter) && startable(interpreter, depth + 1);
}

// Whether xdg-open's "action failed" was the start of the application. Where
// xdg-open waits for the application, the application's own error exit ends it
// the same way; that is no failure to open, so an application that is there
// to be started counts as started.
bool failedtostart(const QString& target) {
    const QString program = associatedprogram(target);
    return program.isEmpty() || !startable(program);
}

void later(const OpenFailed& failed, OpenFailure why) {
    if (!failed) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [failed, why] { failed(why); }, Qt::QueuedConnection);
}

// The xdg-open processes still running, each kept reachable until it ends:
// it may outlive the program, waiting for the application it started.
std::set<QProcess*>& running() {
    // Never destroyed: it must still hold them after the program's own exit.
    static auto* processes = new std::set<QProcess*>;
    return *processes;
}

void ended(QProcess* process) {
    running().erase(process);
    process->deleteLater();
}

// Runs xdg-open on `target` in `workdir`. The process object is never
// destroyed while xdg-open runs (that would kill it, and with it the
// application it waits for); it goes when xdg-open ends.
void run(const QString& target, const QString& workdir, const OpenFailed& failed) {
    if (!failed) {
        QProcess::startDetached(opener, {target}, workdir);
        return;
    }
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({target});
    process->setWorkingDirectory(workdir);
    // Its output goes where ours goes, as a detached start's would, so no
    // pipe fills up while the application runs.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         failed(OpenFailure::NoOpener);
                         ended(process);
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, started, target](int code, QProcess::ExitStatus status) {
                         ended(process);
                         if (status != QProcess::NormalExit || code == 0) return;
                         if (started->elapsed() > openfailuretime()) return;
                         const OpenFailure why = failureofexit(code);
                         if (why == OpenFailure::NotStarted && !failedtostart(target)) return;
                         failed(why);
                     });
    running().insert(process);
    process->start();
}

// Whether the desktop opens smb:// URLs itself (GVFS, KIO): asked of
// xdg-mime once, as that does not change while the program runs.
bool desktophandlessmb() {
    static const bool handled = [] {
        QProcess query;
        query.setProcessChannelMode(QProcess::SeparateChannels);
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("x-scheme-handler/smb")});
        if (!query.waitForFinished(5000)) {
            query.kill();
            query.waitForFinished();
            return false;
        }
        return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
    }();
    return handled;
}

// What xdg-open gets for a document or directory of the built-in SMB
// client: its URL, percent-encoded, when the desktop opens such URLs;
// otherwise a read-only copy in the user's cache (nothing for a directory).
QString smbtarget(const QString& path, bool directory) {
    if (desktophandlessmb()) {
        // Built piece by piece: a '#' or '?' in a name stays part of the path.
        const SmbPlace p = smbplace(path);
        QUrl url;
        url.setScheme(QStringLiteral("smb"));
        url.setAuthority(p.server);
        url.setPath(QLatin1Char('/') + p.share + QLatin1Char('/') + p.rest, QUrl::DecodedMode);
        return QString::fromLatin1(url.toEncoded());
    }
    if (directory) return smblocalcopydir(path);
    return smblocalcopy(path);
}

} // namespace

QString smblocalcopydir(const QString& path) {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache)) cache = QDir::homePath() + QStringLiteral("/.cache");
    const SmbPlace p = smbplace(path);
    QString rest = p.rest;
    if (!rest.isEmpty() && !rest.endsWith(QLatin1Char('/'))) rest = dirpart(rest);
    // Each piece as a plain name: nothing in a server's answer leads out of the cache.
    QStringList pieces{p.server, p.share};
    pieces += rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString dir = cache + QStringLiteral("/foldarium/smb");
    for (QString piece : pieces) {
        if (piece == QLatin1String(".") || piece == QLatin1String(".."))
            piece = QStringLiteral("_");
        dir += QLatin1Char('/') + piece;
    }
    QDir().mkpath(dir);
    return dir + QLatin1Char('/');
}

QString smblocalcopy(const QString& path) {
    const auto bytes = fileops().readall(path);
    if (!bytes) return {};
    const QString copy = smblocalcopydir(path) + namepart(path);
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile f(copy);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(*bytes) != bytes->size())
        return {};
    f.close();
    // Read-only: a change made there would not reach the server.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    return copy;
}

void setsmbcopyopened(OpenedCopy told) {
    copyopened() = std::move(told);
}

QString smbcopymessage(const QString& copy) {
    return QStringLiteral("ВІДКРИТО КОПІЮ З СЕРВЕРА, ЛИШЕ ДЛЯ ЧИТАННЯ: %1").arg(copy);
}

QString openfailuretext(OpenFailure why, const QString& name) {
    switch (why) {
    case OpenFailure::Missing:
        return QStringLiteral("ФАЙЛ ДОКУМЕНТА НЕ ЗНАЙДЕНО");
    case OpenFailure::NoApplication: {
        const QString suffix = QFileInfo(name).suffix();
        return suffix.isEmpty()
                   ? QStringLiteral("НЕМАЄ ПРОГРАМИ, ПОВ'ЯЗАНОЇ З ДОКУМЕНТАМИ ЦЬОГО ТИПУ")
                   : QStringLiteral("НЕМАЄ ПРОГРАМИ, ПОВ'ЯЗАНОЇ З ДОКУМЕНТАМИ ТИПУ .%1")
                         .arg(suffix);
    }
    case OpenFailure::NotStarted:
        return QStringLiteral("НЕ ВДАЛОСЯ ЗАПУСТИТИ ПРОГРАМУ, ПОВ'ЯЗАНУ З ЦИМ ДОКУМЕНТОМ");
    case OpenFailure::NoOpener:
        return QStringLiteral("НЕ ВДАЛОСЯ ЗАПУСТИТИ xdg-open (ПАКЕТ xdg-utils)");
    case OpenFailure::Other:
        break;
    }
    return QStringLiteral("ПОМИЛКА xdg-open");
}

int openersrunning() {
    return int(running().size());
}

int openfailuretime() {
    return 15000;
}

void launchfile(const QString& name, const QString& parameters, const QString& directory,
                int showmode, OpenFailed failed) {
    // xdg-open takes exactly one document and no arguments for it, and the
    // started application's window is placed by the desktop, not by us.
    Q_UNUSED(parameters);
    Q_UNUSED(showmode);
    if (name.isEmpty()) return; // no document, nothing to open
    QString document = diskpath(directory + name);
    if (issmbpath(document)) {
        // A share of the built-in client: no path the desktop could open.
        const auto info = fileops().stat(document);
        const QString target = info && info->isregular ? smbtarget(document, false) : QString();
        if (target.isEmpty()) {
            later(failed, OpenFailure::Missing);
            return;
        }
        run(target, QDir::homePath(), failed);
        tellcopy(target);
        return;
    }
    // Always absolute: a name like "-x" or "mailto:x" must stay a file name,
    // never an option or a URL to xdg-open.
    if (!QDir::isAbsolutePath(document)) document = QDir::current().absoluteFilePath(document);
    if (!QFileInfo::exists(document)) {
        later(failed, OpenFailure::Missing);
        return;
    }
    // No shell in between, so quotes, blanks, ';' or $() in a name are just
    // characters.
    run(document, diskpath(directory), failed);
}

void opendirectory(const QString& dir, OpenFailed failed) {
    QString target = diskpath(dir);
    if (issmbpath(target)) {
        const auto info = fileops().stat(target);
        const QString opened = info && info->isdir ? smbtarget(target, true) : QString();
        if (opened.isEmpty()) {
            later(failed, OpenFailure::Missing);
            return;
        }
        run(opened, QDir::homePath(), failed);
        tellcopy(opened);
        return;
    }
    if (!QDir::isAbsolutePath(target)) target = QDir::current().absoluteFilePath(target);
    if (!QFileInfo(target).isDir()) {
        later(failed, OpenFailure::Missing);
        return;
    }
    run(target, target, failed);
}

} // namespace platform
