// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/busycursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace widgets {

// Pushes Qt's wait cursor when built and pops it when destroyed; override cursors stack, so nested
// instances each undo their own.
BusyCursor::BusyCursor() : m_set(qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (m_set) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
    if (m_set) QGuiApplication::restoreOverrideCursor();
}

} // namespace widgets
