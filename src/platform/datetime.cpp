// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/datetime.h"

#include <QLocale>

namespace platform {

namespace {

QString& shortdateoverride() {
    static QString format;
    return format;
}

QString& longtimeoverride() {
    static QString format;
    return format;
}

QDateTime& fixednow() {
    static QDateTime moment;
    return moment;
}

// The time-zone field ('t' outside quotes) and the blank that joins it to the
// time: a file time carries no zone and the catalog never showed one.
QString withoutzone(const QString& format) {
    QString out;
    bool quoted = false;
    bool skipblank = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('t')) {
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            skipblank = out.isEmpty(); // a leading zone: drop the blank after it
            continue;
        } else if (skipblank && c == QLatin1Char(' ')) {
            continue;
        }
        skipblank = false;
        out += c;
    }
    return out;
}

// A two-digit year field ("yy" outside quotes) as four digits; everything
// else of the format as it is. Descriptions carry their dates for years, and
// "04.10.99" reads as another century soon enough.
QString withfourdigityear(const QString& format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('y')) {
            qsizetype run = 1;
            while (i + run < format.size() && format[i + run] == QLatin1Char('y'))
                ++run;
            out += run == 2 ? QStringLiteral("yyyy") : format.mid(i, run);
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The C locale's formats ("d MMM yyyy", AM/PM) suit no office; where the system
// names no locale, the formats a Ukrainian desktop uses stand in.
bool nolocale() {
    return QLocale::system().name() == QLatin1String("C");
}

} // namespace

QString shortdateformat() {
    const QString& set = shortdateoverride();
    if (!set.isEmpty()) return set;
    return nolocale() ? QStringLiteral("dd.MM.yyyy")
                      : QLocale::system().dateFormat(QLocale::ShortFormat);
}

QString longtimeformat() {
    const QString& set = longtimeoverride();
    if (!set.isEmpty()) return set;
    return nolocale() ? QStringLiteral("HH:mm:ss")
                      : withoutzone(QLocale::system().timeFormat(QLocale::LongFormat));
}

void setdateformats(const QString& shortdate, const QString& longtime) {
    shortdateoverride() = shortdate;
    longtimeoverride() = longtime;
}

QChar dateseparator() {
    for (QChar c : shortdateformat())
        if (!c.isLetter() && c != QLatin1Char('\'')) return c;
    return QLatin1Char('/');
}

QString datetimetext(const QDateTime& moment) {
    const QLocale locale = QLocale::system();
    const QDate date = moment.date();
    const QTime time = moment.time();
    const QString datetext = locale.toString(date, withfourdigityear(shortdateformat()));
    const QTime seconds(time.hour(), time.minute(), time.second());
    if (seconds == QTime(0, 0)) return datetext;
    return datetext + QLatin1Char(' ') + locale.toString(seconds, longtimeformat());
}

QString captiondate(const QDate& date) {
    const QChar sep = dateseparator();
    return QLocale::c().toString(date, QStringLiteral("dd%1MM%1yyyy").arg(sep));
}

QDateTime now() {
    const QDateTime& fixed = fixednow();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

void setnow(const QDateTime& fixed) {
    fixednow() = fixed;
}

} // namespace platform
