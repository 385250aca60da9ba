// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's services on the bus: the calls as they are built, the
// fallbacks without a bus, and a real bus of the test's own (dbus-daemon)
// with a fake file manager and a fake portal on it.
#include "desktop/desktopbus.h"
#include "desktop/desktopbusmessages.h"

#include "support/opener.h"
#include "support/tempdir.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace platform;
using testing_support::RecordingOpener;
using testing_support::TempDir;

// Checks what the desktop calls send and what they fall back to. The message builders are compared
// field by field without a bus; the other tests use a private dbus-daemon, or none. startbus
// points the tested code at that daemon and keeps its address, which fakebus needs to join as a
// second client, so it must come first. The fakes answer as slots run by the event loop, which is
// why the tests wait with qWaitFor. What falls back to opening a directory is caught by
// RecordingOpener.
const QString nochooser =
    QStringLiteral("НА ЦЬОМУ РОБОЧОМУ СТОЛІ НЕМАЄ ВИБОРУ ПРОГРАМИ (СЛУЖБИ xdg-desktop-portal)");

TEST(DesktopBusCalls, AreBuiltAsTheServicesExpectThem) {
    const QDBusMessage show = showitemsmessage(QStringLiteral("/srv/звіт 1%.txt"), "id-1");
    EXPECT_EQ(show.service(), "org.freedesktop.FileManager1");
    EXPECT_EQ(show.path(), "/org/freedesktop/FileManager1");
    EXPECT_EQ(show.interface(), "org.freedesktop.FileManager1");
    EXPECT_EQ(show.member(), "ShowItems");
    ASSERT_EQ(show.arguments().size(), 2);
    // The URI is percent-encoded UTF-8: each Cyrillic letter gives two escapes, the space %20, and
    // the name's own percent sign %25, so it cannot be read as the start of an escape.
    EXPECT_EQ(show.arguments()[0].toStringList(),
              QStringList({"file:///srv/%D0%B7%D0%B2%D1%96%D1%82%201%25.txt"}));
    EXPECT_EQ(show.arguments()[1].toString(), "id-1");

    TempDir dir;
    dir.write("a.txt", "a");
    QFile file(dir.path("a.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // QDBusUnixFileDescriptor duplicates the descriptor, so the message has its own and the file
    // keeps the one it opened.
    const QDBusMessage open =
        openfilemessage("x11:2a", QDBusUnixFileDescriptor(file.handle()), "tok1");
    EXPECT_EQ(open.service(), "org.freedesktop.portal.Desktop");
    EXPECT_EQ(open.path(), "/org/freedesktop/portal/desktop");
    EXPECT_EQ(open.interface(), "org.freedesktop.portal.OpenURI");
    EXPECT_EQ(open.member(), "OpenFile");
    ASSERT_EQ(open.arguments().size(), 3);
    EXPECT_EQ(open.arguments()[0].toString(), "x11:2a");
    EXPECT_TRUE(open.arguments()[1].value<QDBusUnixFileDescriptor>().isValid());
    const QVariantMap options = open.arguments()[2].toMap();
    EXPECT_EQ(options.value("ask"), QVariant(true));
    EXPECT_EQ(options.value("handle_token"), QVariant("tok1"));

    // The path comes from the caller's unique bus name, without its colon and with dots as
    // underscores, and the token. The caller can therefore work it out before the portal replies.
    EXPECT_EQ(portalrequestpath(":1.42", "tok1"),
              "/org/freedesktop/portal/desktop/request/1_42/tok1");
}

// A bus of the test's own, or none.
class DesktopBus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!RecordingOpener::available()) GTEST_SKIP() << "xdg-open is not installed";
        opener.emplace();
    }
    // Runs after a skipped SetUp as well, so each step must cope with nothing having been started.
    // Qt keeps connections by name: unless this name is given up, the next test would get the
    // connection to a bus that is gone.
    void TearDown() override {
        setdesktopbus(std::nullopt);
        if (fake) QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished(5000);
        }
    }
    // Starts dbus-daemon on a socket in the scratch directory; false when
    // there is none (Debian package dbus-daemon).
    bool startbus() {
        // A daemon that does not start, or prints no address within ten seconds, also gives false,
        // and the calling test is skipped.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) return false;
        // The policy lets any client own any name; without it the daemon would refuse the fakes
        // their service names.
        dir.write("bus.conf", "<busconfig><type>session</type><listen>unix:dir=" +
                                  QFile::encodeName(dir.path()) +
                                  "</listen><policy context=\"default\"><allow "
                                  "send_destination=\"*\" eavesdrop=\"true\"/><allow "
                                  "eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        // The address goes to standard output, where it is read below. Staying in the foreground
        // keeps the daemon this process's child, so that TearDown can kill it.
        daemon.start(program, {"--config-file=" + dir.path("bus.conf"), "--print-address=1",
                               "--nofork", "--nopidfile"});
        if (!daemon.waitForStarted(5000)) return false;
        if (!QTest::qWaitFor([&] { return daemon.canReadLine(); }, 10000)) return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        setdesktopbus(address);
        return true;
    }
    // A connection apart from the tested code's, so that calls to the fakes travel through the
    // daemon as they would between two programs.
    QDBusConnection fakebus() {
        fake = true;
        return QDBusConnection::connectToBus(address, QStringLiteral("fake-desktop"));
    }
    // What reached `failed` within a short wait; nothing when nothing did.
    template <class Act> std::optional<QString> failureof(Act act, int wait = 10000) {
        // The act is handed the callback and passes it on as the failure handler. The wait runs
        // the event loop, so an answer from the bus can arrive; it ends at the first reason, or
        // gives up after the full time.
        std::optional<QString> got;
        act([&](const QString& reason) { got = reason; });
        (void)QTest::qWaitFor([&] { return got.has_value(); }, wait);
        return got;
    }

    // Declared before the daemon and so destroyed after it: the daemon's socket and configuration
    // lie in this directory.
    TempDir dir;
    // Stays empty when SetUp skips the test.
    std::optional<RecordingOpener> opener;
    QProcess daemon;
    QString address;
    bool fake = false;
};

TEST_F(DesktopBus, WithoutABusTheFolderOpensAndTheChooserSaysItIsMissing) {
    setdesktopbus(QString());
    dir.write("docs/a.txt", "a");
    showinfolder(dir.path("docs/a.txt"));
    EXPECT_EQ(opener->waitforrecord().value(0), dir.path("docs"));

    EXPECT_EQ(failureof([&](auto f) { openwith(dir.path("docs/a.txt"), {}, f); }), nochooser);
    // There is no bus here either, yet the missing file is the reason given: it is found out
    // before the chooser is.
    EXPECT_EQ(failureof([&](auto f) { openwith(dir.path("docs/gone.txt"), {}, f); }),
              "ФАЙЛ ДОКУМЕНТА НЕ ЗНАЙДЕНО");
}

// Qt exports the slots under the interface named in the class info. Slot names and parameter types
// form the D-Bus signature, so they must match the real service's.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
  public:
    QList<QStringList> shown;
  public slots:
    void ShowItems(const QStringList& uris, const QString& startupid) {
        Q_UNUSED(startupid);
        shown.append(uris);
    }
};

TEST_F(DesktopBus, TheFileManagerOnTheBusShowsTheFileAndWithoutItTheFolderOpens) {
    if (!startbus()) GTEST_SKIP() << "dbus-daemon is not installed";
    dir.write("docs/звіт.txt", "a");
    // No file manager on this bus: the directory opens instead.
    showinfolder(dir.path("docs/звіт.txt"));
    EXPECT_EQ(opener->waitforrecord().value(0), dir.path("docs"));
    opener->forgetrecord();

    FakeFileManager manager;
    QDBusConnection bus = fakebus();
    // The object is in place before the service name is taken, because calls may come as soon as
    // the name has an owner.
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    showinfolder(dir.path("docs/звіт.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 10000));
    EXPECT_EQ(manager.shown[0], QStringList({QString::fromLatin1(
                                    QUrl::fromLocalFile(dir.path("docs/звіт.txt")).toEncoded())}));
}

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
  public:
    explicit FakePortal(QDBusConnection bus) : m_bus(bus) {}
    // The response code that the next OpenFile call sends back.
    uint answer = 0;
    QVariantMap options;
    QByteArray contents;
  public slots:
    // Qt fills the trailing QDBusMessage with the call itself; it is not part of the D-Bus
    // signature. Its service is the caller's unique name, which gives both the target of the
    // signal and the request path.
    QDBusObjectPath OpenFile(const QString& parent, const QDBusUnixFileDescriptor& fd,
                             const QVariantMap& opts, const QDBusMessage& message) {
        Q_UNUSED(parent);
        options = opts;
        QFile f;
        // Reading through the descriptor shows that the open file itself arrived, not just a name
        // for it.
        if (f.open(fd.fileDescriptor(), QIODevice::ReadOnly)) contents = f.readAll();
        const QString path =
            portalrequestpath(message.service(), opts.value("handle_token").toString());
        QDBusMessage response = QDBusMessage::createTargetedSignal(
            message.service(), path, "org.freedesktop.portal.Request", "Response");
        response << answer << QVariantMap();
        // The signal leaves before the method returns, so it reaches the caller ahead of the reply
        // with the path. The caller hears it only if it already listens on the path derived from
        // its token.
        m_bus.send(response);
        return QDBusObjectPath(path);
    }

  private:
    QDBusConnection m_bus;
};

TEST_F(DesktopBus, ThePortalGetsTheFileAndItsFailureIsReported) {
    if (!startbus()) GTEST_SKIP() << "dbus-daemon is not installed";
    dir.write("docs/a.txt", "the document");
    // No portal on this bus.
    EXPECT_EQ(failureof([&](auto f) { openwith(dir.path("docs/a.txt"), {}, f); }), nochooser);

    QDBusConnection bus = fakebus();
    FakePortal portal(bus);
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
    // Chosen, cancelled by the user, failed: only the failure is told. The
    // bus keeps the order of the answers, so when the last one's failure has
    // come, the first two have been heard too.
    QStringList failures;
    for (uint answer : {0u, 1u, 2u}) {
        portal.answer = answer;
        // Cleared so that the wait below ends on this round's call and not on what the last round
        // left.
        portal.contents.clear();
        openwith(dir.path("docs/a.txt"), "x11:1f",
                 [&](const QString& reason) { failures.append(reason); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.contents.isEmpty(); }, 10000));
        EXPECT_EQ(portal.contents, "the document");
        EXPECT_EQ(portal.options.value("ask"), QVariant(true));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 10000));
    // The list must hold exactly one entry, so a reason told for answer 0 or 1 would show here.
    EXPECT_EQ(failures, QStringList({"ВИБІР ПРОГРАМИ НЕ ВДАВСЯ"}));
}

} // namespace

#include "desktopbus_test.moc"
