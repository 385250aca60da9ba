// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop bus's calls as they go on the bus (desktop/desktopbus.h makes
// them); apart so that only who builds or checks a message sees QtDBus.
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QString>

namespace platform {

// The calls as they go on the bus.
QDBusMessage showitemsmessage(const QString& path, const QString& startupid);
QDBusMessage openfilemessage(const QString& parent, const QDBusUnixFileDescriptor& file,
                             const QString& token);
// The object path at which the portal answers a request made with `token` by
// the connection whose unique name is `sender`.
QString portalrequestpath(const QString& sender, const QString& token);

} // namespace platform
