// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (the edit fields' menu, the font dialog, the standard
// buttons) in Ukrainian, the program's language, whatever the user's locale.
// The message boxes keep their own captions and buttons, which are not Qt's.
namespace app {

// Installs Qt's Ukrainian translation (Debian's qt6-translations-l10n) into
// the application for the whole run; false, changing nothing, when it is not
// installed.
bool loadqttexts();

} // namespace app
