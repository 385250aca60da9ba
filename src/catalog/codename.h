// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The short names the system gives the folders and files it makes, from the
// date and time. Names are unique only to the second, and distinct moments can
// give equal names: every caller must expect the name to be taken already.
#include <QDateTime>
#include <QString>

namespace catalog {

// The code of a digit string: base-32 digits from the least significant up
// ("1"-"9", 0 as "7", 10-31 as "A"-"V"), while the quotient stays above 32;
// the last quotient is not written.
QString codename(const QString& digits);

// Day, month without leading zeros and the year's last two digits: 41099.
QString datestring(const QDate& date);
// Hour, minute and second without leading zeros: 1459 for 14:05:09.
QString timestring(const QTime& time);

// codename(date string) + codename(time string) of one moment.
QString generatedname(const QDateTime& moment);

} // namespace catalog
