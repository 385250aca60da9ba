// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/sharemounts.h"

#include "platform/errors.h"
#include "platform/fileops.h"
#include "platform/smbclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace sharetest {

namespace {

QString withslash(QString dir) {
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

} // namespace

Share Share::sub(const QString& plainname) const {
    // Each kind its own directory, as two kinds may share one server directory.
    const QString name = kind + QLatin1Char('-') + plainname;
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
    // Made through A: seen through B once B's client has caught up.
    QElapsedTimer waited;
    waited.start();
    while (!platform::issmbpath(b) && !QFileInfo(b + name).isDir() && waited.elapsed() < 30000)
        QThread::msleep(50);
    return {kind, server + name + QLatin1Char('/'), a + name + QLatin1Char('/'),
            b + name + QLatin1Char('/')};
}

std::vector<Share> shares() {
    static QTemporaryDir local;
    std::vector<Share> all{{QStringLiteral("local"), withslash(local.path()),
                            withslash(local.path()), withslash(local.path())}};
    for (const QString& entry :
         qEnvironmentVariable("FOLDARIUM_SHARES").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        const QStringList paths = entry.mid(eq + 1).split(QLatin1Char('|'));
        if (eq <= 0 || paths.size() != 3) qFatal("FOLDARIUM_SHARES: %s", qPrintable(entry));
        all.push_back(
            {entry.left(eq), withslash(paths[0]), withslash(paths[1]), withslash(paths[2])});
    }
    return all;
}

QStringList childcommand(const QString& role, const QStringList& args) {
    return QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("child"), role} +
           args;
}

} // namespace sharetest
