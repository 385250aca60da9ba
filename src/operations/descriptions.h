// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The descriptions the operations write into the catalog.
#include <QString>

namespace operations {

// Throws platform::Error saying which character a description holds that the
// catalog's code page (Windows-1251) cannot store, so the user sees that the
// description is the problem, not the catalog file. Any other description
// passes (the INI layer still refuses what a line cannot hold).
void checkdescription(const QString& description);

} // namespace operations
