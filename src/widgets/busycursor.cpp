// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/busycursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

namespace widgets {

namespace {

// A window of the program on the screen, for the cursor to be seen over: the
// first load runs before the main window is, and a wait cursor then would
// only cost the first frame its loading.
bool windowonscreen() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWindow* w) { return w->isExposed(); });
}

} // namespace

BusyCursor::BusyCursor() : m_set(windowonscreen()) {
    if (m_set) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
    if (m_set) QGuiApplication::restoreOverrideCursor();
}

} // namespace widgets
