// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shellopen.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <set>

namespace platform {

namespace {

const QString opener = QStringLiteral("xdg-open");

// xdg-open's exit codes: 2 a file missing, 3 no method of opening (no
// application for the type), 4 the action failed (the application did not
// start or ended with an error).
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
                     [process, failed, started](int code, QProcess::ExitStatus status) {
                         ended(process);
                         if (status != QProcess::NormalExit || code == 0) return;
                         if (started->elapsed() > openfailuretime()) return;
                         failed(failureofexit(code));
                     });
    running().insert(process);
    process->start();
}

} // namespace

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
    if (!QDir::isAbsolutePath(target)) target = QDir::current().absoluteFilePath(target);
    if (!QFileInfo(target).isDir()) {
        later(failed, OpenFailure::Missing);
        return;
    }
    run(target, target, failed);
}

} // namespace platform
