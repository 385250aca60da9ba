// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/desktopbus.h"

#include "desktop/desktopbusmessages.h"
#include "desktop/shellopen.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QVariantMap>

namespace platform {

namespace {

// Sends two requests over D-Bus, one asking a file manager to show a file and one asking the
// portal to offer a choice of program, and reports failures through callbacks. Both build a
// message and pass it to callasync, which turns an unusable bus, an error and a timeout alike into
// an error message. Showing a file then falls back to opening its directory. Choosing a program
// needs a second answer, the portal's Response signal, which a PortalRequest awaits and which must
// be listened for before the call goes out.
const QString filemanager = QStringLiteral("org.freedesktop.FileManager1");
const QString filemanagerpath = QStringLiteral("/org/freedesktop/FileManager1");
const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalpath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString openuri = QStringLiteral("org.freedesktop.portal.OpenURI");
const QString request = QStringLiteral("org.freedesktop.portal.Request");
const QString testconnection = QStringLiteral("foldarium-desktop-test");

// Three states: nothing means the session bus, an address means the named test connection, and an
// empty address leaves that connection unconnected.
std::optional<QString> overridden;

QDBusConnection bus() {
    return overridden ? QDBusConnection(testconnection) : QDBusConnection::sessionBus();
}

// Queued even on the application's thread, so `failed` never runs before the function that was
// asked has returned.
void later(const DesktopFailed& failed, const QString& reason) {
    if (!failed) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [failed, reason] { failed(reason); }, Qt::QueuedConnection);
}

QString nochooser() {
    return QStringLiteral("НА ЦЬОМУ РОБОЧОМУ СТОЛІ НЕМАЄ ВИБОРУ ПРОГРАМИ (СЛУЖБИ "
                          "xdg-desktop-portal)");
}

// Sends `message` and hands its answer (a reply or an error, also for no
// bus and no answer in time) to `done` on the application's thread.
void callasync(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done) {
    QDBusConnection connection = bus();
    if (!connection.isConnected()) {
        // A made-up error reply, so `done` handles an absent bus exactly as it handles a refused
        // call.
        const QDBusMessage error = message.createErrorReply(QDBusError::Disconnected, {});
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, error] { done(error); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(message, desktopbustimeout),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done](QDBusPendingCallWatcher* w) {
                         // Deletion waits for the event loop, so the reply can still be read on
                         // the next line.
                         w->deleteLater();
                         done(w->reply());
                     });
}

// Waits for the portal's answer to one chooser request: 0 done, 1 cancelled
// by the user, 2 failed.
class PortalRequest : public QObject {
    Q_OBJECT
  public:
    // Owned by the application object, and deletes itself once answered; a caller that learns no
    // answer will come must delete it.
    explicit PortalRequest(DesktopFailed failed)
        : QObject(QCoreApplication::instance()), m_failed(std::move(failed)) {}

    bool listen(const QString& path) {
        // The portal normally returns the path that was worked out beforehand, so the second call
        // from openwith changes nothing.
        if (path == m_path) return true;
        m_path = path;
        return bus().connect(portal, path, request, QStringLiteral("Response"), this,
                             SLOT(response(uint, QVariantMap)));
    }

  public slots:
    void response(uint code, const QVariantMap& results) {
        Q_UNUSED(results);
        bus().disconnect(portal, m_path, request, QStringLiteral("Response"), this,
                         SLOT(response(uint, QVariantMap)));
        deleteLater();
        // Codes 0 and 1 end silently: a cancelled choice is no failure.
        if (code == 2 && m_failed) m_failed(QStringLiteral("ВИБІР ПРОГРАМИ НЕ ВДАВСЯ"));
    }

  private:
    DesktopFailed m_failed;
    QString m_path;
};

} // namespace

QDBusMessage showitemsmessage(const QString& path, const QString& startupid) {
    QDBusMessage message = QDBusMessage::createMethodCall(filemanager, filemanagerpath, filemanager,
                                                          QStringLiteral("ShowItems"));
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
    message << QStringList{uri} << startupid;
    return message;
}

QDBusMessage openfilemessage(const QString& parent, const QDBusUnixFileDescriptor& file,
                             const QString& token) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(portal, portalpath, openuri, QStringLiteral("OpenFile"));
    // The token becomes the last part of the request's object path, which lets the caller know
    // that path before the portal replies.
    const QVariantMap options = {{QStringLiteral("ask"), true},
                                 {QStringLiteral("handle_token"), token}};
    message << parent << QVariant::fromValue(file) << options;
    return message;
}

// Sender ":1.42" with token "t7" gives "/org/freedesktop/portal/desktop/request/1_42/t7": the
// colon goes and dots become underscores, as neither may stand in an object path.
QString portalrequestpath(const QString& sender, const QString& token) {
    QString name = sender;
    if (name.startsWith(QLatin1Char(':'))) name.remove(0, 1);
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalpath + QStringLiteral("/request/") + name + QLatin1Char('/') + token;
}

void showinfolder(const QString& path, DesktopFailed failed) {
    // Worked out now and captured by value, because the reply arrives after this function has
    // returned.
    const QString dir = QFileInfo(path).absolutePath();
    callasync(showitemsmessage(path, {}), [dir, failed](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ErrorMessage) return;
        // No file manager on the bus: its directory, opened as a document is.
        OpenFailed opened;
        if (failed)
            opened = [failed](OpenFailure why) {
                failed(why == OpenFailure::NoApplication
                           ? QStringLiteral("НЕМАЄ ФАЙЛОВОГО МЕНЕДЖЕРА, ЯКИЙ ПОКАЗАВ БИ ТЕКУ")
                           : openfailuretext(why, {}));
            };
        opendirectory(dir, opened);
    });
}

void openwith(const QString& path, const QString& parent, DesktopFailed failed) {
    // A regular file only: opening a FIFO to hand it over would block.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        later(failed, openfailuretext(OpenFailure::Missing, path));
        return;
    }
    const QDBusUnixFileDescriptor descriptor(file.handle()); // a duplicate of its own
    file.close();
    QDBusConnection connection = bus();
    if (!connection.isConnected()) {
        later(failed, nochooser());
        return;
    }
    // Listening before asking, so an answer that comes at once is not missed.
    const QString token = QStringLiteral("foldarium%1").arg(QRandomGenerator::global()->generate());
    // A guarded pointer: it turns null when the request deletes itself, which the lambda below
    // tests.
    const QPointer<PortalRequest> answer = new PortalRequest(failed);
    answer->listen(portalrequestpath(connection.baseService(), token));
    callasync(openfilemessage(parent, descriptor, token),
              [answer, failed](const QDBusMessage& reply) {
                  // The portal's answer may come before the reply to the call,
                  // and the request is gone once it has come.
                  if (!answer) return;
                  if (reply.type() == QDBusMessage::ErrorMessage) {
                      // The call itself failed, so no Response is awaited; the failure is reported
                      // here and not by the request.
                      answer->deleteLater();
                      if (failed) failed(nochooser());
                      return;
                  }
                  // An older portal answers at a path of its own choosing.
                  const QList<QVariant> args = reply.arguments();
                  if (!args.isEmpty()) answer->listen(args.first().value<QDBusObjectPath>().path());
              });
}

void setdesktopbus(const std::optional<QString>& address) {
    // Connecting under a name already in use would hand back the old connection, so that one is
    // dropped first.
    QDBusConnection::disconnectFromBus(testconnection);
    overridden = address;
    if (address) QDBusConnection::connectToBus(*address, testconnection);
}

} // namespace platform

#include "desktopbus.moc"
