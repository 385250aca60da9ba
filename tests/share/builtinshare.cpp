// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in SMB client on the Samba server of `./dev share`: what only
// it does (the server's share-mode hold, its worker processes, its
// connection failures and credentials). Skipped when no "builtin" share is
// listed (see sharemounts.h).
#include "share/sharemounts.h"

#include "catalog/catalogcache.h"
#include "desktop/shellopen.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/inifile.h"
#include "storage/paths.h"
#include "storage/sharelock.h"
#include "storage/smbclient.h"
#include "support/files.h"
#include "support/opener.h"
#include "widgets/dragsource.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace sharetest;

namespace {

std::optional<Share> builtinshare() {
    for (const Share& s : shares())
        if (s.kind == QLatin1String("builtin")) return s;
    return std::nullopt;
}

QByteArray serverfile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putserverfile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The server as the built-in share's paths name it (an address, maybe a port).
QString servername(const Share& s) {
    return platform::smbplace(s.a).server;
}

// The share user's password, from the credentials file the run made.
QByteArray password(const Share& s) {
    for (const QByteArray& line :
         serverfile(platform::smbcredentialsfile(servername(s))).split('\n'))
        if (line.startsWith("password=")) return line.mid(9);
    return {};
}

// Another SMB client, Samba's own smbclient, putting `local` at `remote`
// (relative to the share); its exit code. The credentials from the file.
int plainclientput(const Share& s, const QString& local, const QString& remote) {
    const QString server = servername(s);
    QStringList args{QStringLiteral("//%1/share").arg(server.section(':', 0, 0)),
                     QStringLiteral("-A"), platform::smbcredentialsfile(server),
                     QStringLiteral("-c"), QStringLiteral("put \"%1\" \"%2\"").arg(local, remote)};
    if (server.contains(':')) args << QStringLiteral("-p") << server.section(':', 1);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("smbclient"), args);
    if (!p.waitForFinished(60000)) return -1;
    const QByteArray said = p.readAll();
    // smbclient says a refused put and still exits 0 at times.
    return said.contains("NT_STATUS_") ? 1 : p.exitCode();
}

const QByteArray seeded = "[keep]\r\nDescription=kept\r\n";

} // namespace

// While an operation holds a directory's lock, its catalog files are open
// with DENY_WRITE: a third client cannot write them; once the lock is let go it can.
TEST(BuiltinShare, TheLockKeepsAnotherClientFromWritingTheCatalogFiles) {
    const auto share = builtinshare();
    if (!share) GTEST_SKIP() << "no built-in share";
    const Share s = share->sub("denywrite");
    platform::writeatomic(s.a + "DOC.INI", seeded);
    QTemporaryDir local;
    const QString other = local.filePath("other.ini");
    putserverfile(other, "[other]\r\n");
    const QString remote = QStringLiteral("builtin-denywrite/DOC.INI");
    {
        const auto lock = platform::fileops().lockdir(s.a);
        EXPECT_NE(plainclientput(s, other, remote), 0);
        EXPECT_EQ(serverfile(s.server + "DOC.INI"), seeded);
        // Our own write under the lock goes through.
        platform::writeatomic(s.a + "DOC.INI", seeded + "[ours]\r\n");
        EXPECT_TRUE(QFileInfo::exists(s.server + platform::sharelockname));
    }
    EXPECT_EQ(serverfile(s.server + "DOC.INI"), seeded + "[ours]\r\n");
    EXPECT_FALSE(QFileInfo::exists(s.server + platform::sharelockname));
    EXPECT_EQ(plainclientput(s, other, remote), 0);
    EXPECT_EQ(serverfile(s.server + "DOC.INI"), "[other]\r\n");
}

// Workers killed while writes run: each request is asked again of a new
// worker; no written key is lost and no partial or temporary file is left.
TEST(BuiltinShare, AWorkerKilledMidWriteLosesNothing) {
    const auto share = builtinshare();
    if (!share) GTEST_SKIP() << "no built-in share";
    const Share s = share->sub("killedworker");
    platform::writeatomic(s.a + "DOC.INI", seeded);
    platform::setsmbconnections(4);
    std::atomic<bool> writing{true};
    std::vector<int> written;
    int failed = 0;
    std::thread writer([&] {
        for (int i = 0; i < 150; ++i) {
            try {
                platform::TIniFile(s.a + "DOC.INI")
                    .WriteString(QStringLiteral("w"), QStringLiteral("k%1").arg(i),
                                 QStringLiteral("v%1").arg(i));
                written.push_back(i);
            } catch (const platform::Error&) {
                ++failed; // both tries' workers killed: an error, with its text
            }
        }
        writing = false;
    });
    int kills = 0;
    while (writing) {
        QThread::msleep(120);
        const auto pids = platform::smbworkerpids();
        if (!pids.empty() && ::kill(pid_t(pids[size_t(kills) % pids.size()]), SIGKILL) == 0)
            ++kills;
    }
    writer.join();
    platform::setsmbconnections(32);
    const platform::IniText text(serverfile(s.server + "DOC.INI"));
    int lost = 0;
    for (const int i : written)
        lost += text.value("w", QStringLiteral("k%1").arg(i), {}) != QStringLiteral("v%1").arg(i);
    std::printf("share: builtin: %d workers killed during 150 writes: %d lost, %d failed\n", kills,
                lost, failed);
    EXPECT_GT(kills, 3);
    EXPECT_EQ(lost, 0);
    EXPECT_FALSE(text.value("keep", "Description", {}).isEmpty());
    // What a killed worker left: its temporaries go with the next writer's lock.
    QString file;
    platform::lockforwrite([&] { return s.a + "DOC.INI"; }, file);
    EXPECT_EQ(QDir(s.server).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"DOC.INI"});
}

namespace {

struct Failure {
    const char* what;
    QString catalogdir;     // a cabinet's Path as bookcase.ini names it
    QByteArray credentials; // the credentials file for the server, or nothing
    unsigned mode;          // its permission bits
    const char* message;    // part of what the user is told
};

} // namespace

// A server that cannot be reached, credentials it refuses, a share closed to
// the user: a load shows the cabinet without contents and the reason once;
// a write fails with the reason and changes nothing; no password anywhere.
TEST(BuiltinShare, AConnectionThatFailsIsAClearMessageAndChangesNothing) {
    const auto share = builtinshare();
    if (!share) GTEST_SKIP() << "no built-in share";
    const Share s = share->sub("failures");
    platform::writeatomic(s.a + "DOC.INI", seeded);
    const QByteArray secret = password(s);
    ASSERT_FALSE(secret.isEmpty());
    const QByteArray user = serverfile(platform::smbcredentialsfile(servername(s))).split('\n')[0];
    const QByteArray right = user + "\npassword=" + secret + "\n";
    const QString here = "\\\\" + servername(s) + "\\share\\builtin-failures\\";
    const Failure cases[] = {
        {"wrong password", here, user + "\npassword=wrong" + secret + "\n", 0600, "не прийняв"},
        {"no credentials", here, {}, 0, "немає облікових"},
        {"credentials others may read", here, right, 0640, "можуть читати інші"},
        {"a share closed to the user", "\\\\" + servername(s) + "\\closed\\builtin-failures\\",
         right, 0600, "закрито доступ"},
        {"an unknown server", "\\\\127.0.0.2\\share\\builtin-failures\\", right, 0600,
         "не відповідає"},
    };
    struct Restore {
        QByteArray config = qgetenv("XDG_CONFIG_HOME");
        ~Restore() {
            qputenv("XDG_CONFIG_HOME", config);
            platform::closesmbconnections();
        }
    } restore;
    const auto before = testing_support::filetree(s.server);
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        const QString server = c.catalogdir.section('\\', 2, 2);
        const QString file = platform::smbcredentialsfile(server);
        if (!c.credentials.isNull()) {
            QDir().mkpath(QFileInfo(file).path());
            putserverfile(file, c.credentials);
            QFile::setPermissions(
                file, QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               ((c.mode & 040) ? QFileDevice::ReadGroup : 0)));
        }
        platform::closesmbconnections();
        (void)platform::takesmbfailures();
        QTemporaryDir program;
        putserverfile(program.filePath("bookcase.ini"),
                      "[Shafa]\r\nDescription=shafa\r\nPath=" + c.catalogdir.toLatin1() + "\r\n");
        catalog::CatalogCache cache;
        platform::TreeData tree;
        catalog::PathIndex paths;
        EXPECT_NO_THROW(cache.load(program.path() + "/", tree, paths));
        const QStringList told = platform::takesmbfailures();
        ASSERT_EQ(told.size(), 1) << told.join("\n").toStdString();
        EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.message))) << told[0].toStdString();
        EXPECT_FALSE(told[0].toUtf8().contains(secret));
        const QString docini = platform::diskpath(c.catalogdir + "DOC.INI");
        try {
            platform::TIniFile(docini).WriteString("new", "k", "1");
            ADD_FAILURE() << "a write went through";
        } catch (const platform::Error& e) {
            EXPECT_FALSE(e.message().toUtf8().contains(secret));
        }
    }
    EXPECT_EQ(testing_support::treediff(before, testing_support::filetree(s.server)), QString());
}

// The password reaches the workers over their socket only: not their
// command lines, not their environments.
TEST(BuiltinShare, NoWorkerHasThePasswordInItsCommandLineOrEnvironment) {
    const auto share = builtinshare();
    if (!share) GTEST_SKIP() << "no built-in share";
    const Share s = share->sub("nocredentials");
    ASSERT_TRUE(platform::fileops().stat(s.a));
    const QByteArray secret = password(s);
    const auto pids = platform::smbworkerpids();
    ASSERT_FALSE(pids.empty());
    for (const qint64 pid : pids) {
        for (const char* what : {"cmdline", "environ"}) {
            QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(what));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_FALSE(f.readAll().contains(secret)) << what;
        }
    }
}

// Where the desktop opens no smb:// URLs, a document opens from a read-only
// copy in the user's cache.
TEST(BuiltinShare, ADocumentOpensFromAReadOnlyCopyInTheCache) {
    const auto share = builtinshare();
    if (!share) GTEST_SKIP() << "no built-in share";
    const Share s = share->sub("localcopy");
    platform::writeatomic(s.a + "Звіт #1.txt", "звіт");
    QTemporaryDir cache;
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const QString copy = platform::smblocalcopy(s.a + "Звіт #1.txt");
    qputenv("XDG_CACHE_HOME", saved);
    EXPECT_TRUE(copy.startsWith(cache.path() + "/foldarium/smb/")) << copy.toStdString();
    EXPECT_EQ(serverfile(copy), "звіт");
    EXPECT_FALSE(QFileInfo(copy).permissions() & QFileDevice::WriteOwner);
    EXPECT_EQ(platform::smblocalcopy(s.a + "missing.txt"), QString());
}

// Without a ticket, keyring or file: the user is asked once, on the
// application's thread; a load's thread never asks, the question comes
// after it, and the answer is used from then on.
TEST(BuiltinShare, TheUserIsAskedOnceOnTheApplicationsThreadOnly) {
    const auto share = builtinshare();
    if (!share) GTEST_SKIP() << "no built-in share";
    const Share s = share->sub("asked");
    const QByteArray secret = password(s);
    const QString user = QString::fromUtf8(
        serverfile(platform::smbcredentialsfile(servername(s))).split('\n')[0].mid(9));
    struct Restore {
        QByteArray config = qgetenv("XDG_CONFIG_HOME");
        ~Restore() {
            qputenv("XDG_CONFIG_HOME", config);
            platform::setsmbprompt({});
            platform::closesmbconnections();
        }
    } restore;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    std::vector<bool> onappthread;
    int answered = 0;
    platform::setsmbprompt(
        [&](const QString&, const QString&) {
            onappthread.push_back(QThread::currentThread() ==
                                  QCoreApplication::instance()->thread());
            return std::optional<platform::SmbCredentials>(
                platform::SmbCredentials{{}, user, QString::fromUtf8(secret), false});
        },
        [&] { ++answered; });
    for (const bool fromloader : {true, false}) {
        SCOPED_TRACE(fromloader ? "from a load's thread" : "from the application's thread");
        platform::closesmbconnections();
        onappthread.clear();
        answered = 0;
        bool found = false;
        if (fromloader) {
            std::thread([&] { found = platform::fileops().stat(s.a).has_value(); }).join();
            EXPECT_FALSE(found); // failed at once, nobody asked yet
            EXPECT_TRUE(onappthread.empty());
            QCoreApplication::processEvents(); // the question, after the load
            EXPECT_EQ(answered, 1);
        }
        found = platform::fileops().stat(s.a).has_value();
        EXPECT_TRUE(found);
        EXPECT_EQ(onappthread, std::vector<bool>{true});
    }
}

// A plain file in the lock's place (a copy made by hand, another program's):
// a write is refused with a message naming it, and nothing changes.
TEST(BuiltinShare, AFileInTheLocksPlaceIsNamedAndNothingChanges) {
    const auto share = builtinshare();
    if (!share) GTEST_SKIP() << "no built-in share";
    const QByteArray contents[] = {"", "host=elsewhere\nboot=b\npid=1\ntoken=0123456789abcdef\n"};
    const int wait = platform::locktimeout();
    platform::setlocktimeout(5000);
    for (const QByteArray& inside : contents) {
        SCOPED_TRACE(inside.isEmpty() ? "an empty file" : "a file holding an owner record");
        const Share s = share->sub("foreignlock");
        platform::writeatomic(s.a + "DOC.INI", seeded);
        putserverfile(s.server + platform::sharelockname, inside);
        QString error;
        try {
            platform::TIniFile(s.a + "DOC.INI").WriteString("new", "k", "1");
        } catch (const platform::Error& e) {
            error = e.message();
        }
        EXPECT_TRUE(error.contains(QStringLiteral("стороннє"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("builtin-foreignlock\\.foldarium-lock")))
            << error.toStdString();
        EXPECT_EQ(serverfile(s.server + "DOC.INI"), seeded);
        EXPECT_EQ(serverfile(s.server + platform::sharelockname), inside);
    }
    platform::setlocktimeout(wait);
}

// Dragged out, such a document gives another program a read-only copy in
// the user's cache (a smb:// path would be no file to it); one that cannot
// be read gives nothing.
TEST(BuiltinShare, ADocumentDraggedOutGivesALocalCopy) {
    const auto share = builtinshare();
    if (!share) GTEST_SKIP() << "no built-in share";
    const Share s = share->sub("dragout");
    platform::writeatomic(s.a + "Лист.txt", "лист");
    QTemporaryDir cache;
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    QStringList carried;
    widgets::TDropFileSource::setstarter(
        [&](QWidget*, const QStringList& paths) { carried = paths; });
    widgets::TDropFileSource source;
    source.Files = {s.a + "Лист.txt", s.a + "missing.txt"};
    source.Execute(nullptr);
    widgets::TDropFileSource::setstarter({});
    qputenv("XDG_CACHE_HOME", saved);
    ASSERT_EQ(carried.size(), 1) << carried.join(' ').toStdString();
    EXPECT_TRUE(carried[0].startsWith(cache.path() + "/foldarium/smb/"))
        << carried[0].toStdString();
    EXPECT_EQ(serverfile(carried[0]), "лист");
    EXPECT_FALSE(QFileInfo(carried[0]).permissions() & QFileDevice::WriteOwner);
}

// Opened from its local copy (no handler of smb:// URLs), a document's
// message names the copy; the share's own URL would be no copy to name.
TEST(BuiltinShare, OpeningFromALocalCopyNamesIt) {
    const auto share = builtinshare();
    if (!share) GTEST_SKIP() << "no built-in share";
    if (!testing_support::RecordingOpener::available()) GTEST_SKIP() << "no xdg-open";
    const Share s = share->sub("opencopy");
    platform::writeatomic(s.a + "Наказ.txt", "наказ");
    const testing_support::RecordingOpener opener;
    QTemporaryDir cache;
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    QString told;
    platform::setsmbcopyopened([&](const QString& copy) { told = copy; });
    platform::launchfile("Наказ.txt", {}, s.a, platform::SW_SHOW);
    QElapsedTimer waited;
    waited.start();
    while (told.isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    platform::setsmbcopyopened({});
    qputenv("XDG_CACHE_HOME", saved);
    EXPECT_TRUE(told.startsWith(cache.path() + "/foldarium/smb/")) << told.toStdString();
    EXPECT_EQ(serverfile(told), "наказ");
    EXPECT_TRUE(platform::smbcopymessage(told).contains(told));
    EXPECT_EQ(opener.waitforrecord().value(0), told);
}
