// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's services on the session bus: the file manager showing a file
// (org.freedesktop.FileManager1) and the application chooser (the
// org.freedesktop.portal.OpenURI portal). Every call is asynchronous: the
// caller returns at once and hears of a failure later, on the application's
// thread; nothing here waits for the bus.
#include <QString>
#include <functional>
#include <optional>

namespace platform {

// Told why a request could not be carried out, in Ukrainian; not told when it
// was (or when the user cancelled the chooser).
using DesktopFailed = std::function<void(const QString& reason)>;

// How long a service may take to answer before it counts as absent.
inline constexpr int desktopbustimeout = 5000; // milliseconds

// Has the file manager show the file at disk path `path` selected in its
// directory (ShowItems). When no file manager answers (no session bus, no
// such service, an error or no answer in time) the directory is opened with
// xdg-open instead; `failed` hears only of that failing too.
void showinfolder(const QString& path, DesktopFailed failed = {});

// Offers the desktop's application chooser for the file at `path` (the
// portal's OpenFile with ask=true), transient for the window `parent`
// ("x11:<hex id>", or empty). `failed` hears when no chooser is available
// or the chooser failed.
void openwith(const QString& path, const QString& parent, DesktopFailed failed = {});

// Tests: use the bus at `address` instead of the session bus (an empty
// address: no bus at all); nothing: the session bus again.
void setdesktopbus(const std::optional<QString>& address);

} // namespace platform
