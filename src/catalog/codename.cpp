// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/codename.h"

namespace catalog {

// Text that is no number reads as 0 and gives "7", so the result is never empty. 41099 leaves 11,
// 4 and 8, prepended to give "84B"; the last quotient, 1, is dropped.
QString codename(const QString& digits) {
    qint64 a = digits.toLongLong();
    QString code;
    do {
        const int d = int(a % 32);
        a /= 32;
        const QChar c = (d >= 1 && d <= 9) ? QChar('0' + d) : QChar(d + 55);
        code.prepend(c);
    } while (a > 32);
    return code;
}

// Without padding, 1 November and 11 January of one year give the same string.
QString datestring(const QDate& date) {
    return QString::number(date.day()) + QString::number(date.month()) +
           date.toString(QStringLiteral("yy"));
}

QString timestring(const QTime& time) {
    return QString::number(time.hour()) + QString::number(time.minute()) +
           QString::number(time.second());
}

QString generatedname(const QDateTime& moment) {
    return codename(datestring(moment.date())) + codename(timestring(moment.time()));
}

} // namespace catalog
