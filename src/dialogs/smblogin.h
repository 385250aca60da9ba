// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The question for an SMB server's credentials, asked once per server when
// no ticket, keyring entry or credentials file answers it (see
// storage/smbclient.h). On the application's thread only.
#include "storage/smbclient.h"

#include <QString>
#include <optional>

namespace dialogs {

// Server, domain, user, password and "Запам'ятати"; nothing when cancelled.
// `why`, when not empty, says what went wrong the time before.
std::optional<platform::SmbCredentials> asksmbcredentials(const QString& server,
                                                          const QString& why);

} // namespace dialogs
