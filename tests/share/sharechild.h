// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The roles a share test's child processes play (see sharechild.cpp).
#include <QString>
#include <QStringList>

namespace sharetest {

// Runs `role` with `args`; the process's exit code.
int runchild(const QString& role, const QStringList& args);

} // namespace sharetest
