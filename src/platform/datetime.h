// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Date-time text and the current moment.
#include <QDateTime>
#include <QString>

namespace platform {

// The user's short date format and long time format (Qt format strings), from
// the system locale unless a test set them.
QString shortdateformat();
QString longtimeformat();
void setdateformats(const QString& shortdate, const QString& longtime); // tests; empty: system
// The date separator of the short date format ('.' for dd.MM.yyyy).
QChar dateseparator();

// Date, a blank and time of day; blank and time left out at exactly 00:00:00.
// Milliseconds are ignored. A two-digit year of the short date format is
// written in four digits; the rest of the format is the user's.
QString datetimetext(const QDateTime& moment);
// dd/mm/yyyy with the system's date separator.
QString captiondate(const QDate& date);

// The current moment; tests may fix it.
QDateTime now();
void setnow(const QDateTime& fixed); // invalid: the real clock again

} // namespace platform
