// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/sharemounts.h"

#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/smbclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace sharetest {

namespace {

// Turns the FOLDARIUM_SHARES entries into Share values behind a temporary local one, and gives
// tests their working directories and child command lines. shares() and cachedshares() each parse
// the whole list again and keep opposite kinds. A test then calls sub() on a Share, which clears
// on the server's side, creates through station A and waits for the other stations.
QString withslash(QString dir) {
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

} // namespace

Share Share::sub(const QString& plainname) const {
    // Each kind its own directory, as two kinds may share one server directory.
    const QString name = kind + QLatin1Char('-') + plainname;
    // Emptied on the server's side, so reusing a name does not bring back old files.
    QDir(server + name).removeRecursively();
    // The built-in client's paths are no directories here: made through it
    // (so the share's user owns it, as through a mount).
    if (platform::issmbpath(a)) {
        try {
            platform::fileops().makedir(a + name);
        } catch (const platform::Error& e) {
            qFatal("cannot make %s: %s", qPrintable(a + name), e.what());
        }
    } else if (!QDir().mkpath(a + name)) {
        qFatal("cannot make %s", qPrintable(a + name));
    }
    // Made through A: seen through the others once their clients have caught up.
    QStringList subs;
    for (const QString& station : stations) {
        QElapsedTimer waited;
        waited.start();
        while (!platform::issmbpath(station) && !QFileInfo(station + name).isDir() &&
               waited.elapsed() < 30000)
            QThread::msleep(50);
        subs << station + name + QLatin1Char('/');
    }
    return {kind, server + name + QLatin1Char('/'), subs.value(0), subs.value(1), subs};
}

namespace {

std::vector<Share> allshares() {
    // Static, so every call gives the same directory, kept until the program exits.
    static QTemporaryDir local;
    const QString l = withslash(local.path());
    std::vector<Share> all{{QStringLiteral("local"), l, l, l, {l, l}}};
    for (const QString& entry :
         qEnvironmentVariable("FOLDARIUM_SHARES").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        QStringList paths = entry.mid(eq + 1).split(QLatin1Char('|'));
        // "smb=/srv|/m1|/m2" has eq 3 and three paths; a missing "=" (eq -1) or an empty kind (eq
        // 0) ends the run.
        if (eq <= 0 || paths.size() < 3) qFatal("FOLDARIUM_SHARES: %s", qPrintable(entry));
        for (QString& p : paths)
            p = withslash(p);
        // What stays in paths is the stations alone, A first.
        const QString server = paths.takeFirst();
        all.push_back({entry.left(eq), server, paths[0], paths[1], paths});
    }
    return all;
}

} // namespace

std::vector<Share> shares() {
    std::vector<Share> taking;
    for (const Share& s : allshares())
        if (s.kind != QLatin1String("sftpcached")) taking.push_back(s);
    return taking;
}

std::vector<Share> cachedshares() {
    std::vector<Share> cached;
    for (const Share& s : allshares())
        if (s.kind == QLatin1String("sftpcached")) cached.push_back(s);
    return cached;
}

QStringList childcommand(const QString& role, const QStringList& args) {
    // Needs a living QCoreApplication for the program's path.
    return QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("child"), role} +
           args;
}

} // namespace sharetest
