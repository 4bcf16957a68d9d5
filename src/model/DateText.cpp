#include "model/DateText.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// The locale's long date without its weekday and with the short month name ("Mar 1, 2025",
// "1. März 2025").
QString deriveAbbreviatedFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    static const QRegularExpression edges(QStringLiteral("^[\\s,.]+|[\\s,]+$"));
    format.remove(edges);
    return format;
}

// Derived once per locale: lists format a date per row.
QString abbreviatedDateFormat(const QLocale& locale) {
    static thread_local QHash<QString, QString> formats;
    const QString name = locale.bcp47Name() + QLatin1Char('/') + locale.name();
    auto known = formats.constFind(name);
    if (known == formats.constEnd())
        known = formats.insert(name, deriveAbbreviatedFormat(locale));
    return *known;
}

// Hours and minutes. The C locale's short time carries seconds ("14:00:00"), which no
// session time needs.
QString timeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    format.remove(seconds);
    return format;
}

QString withTime(const QString& date, const QDateTime& local, const QLocale& locale) {
    return date + QStringLiteral(", ") + locale.toString(local.time(), timeFormat(locale));
}

} // namespace

QString abbreviatedDateTime(const QDateTime& time, const QLocale& locale) {
    const QDateTime local = time.toLocalTime();
    return withTime(locale.toString(local.date(), abbreviatedDateFormat(locale)), local, locale);
}

QString completeDateTime(const QDateTime& time, const QLocale& locale) {
    const QDateTime local = time.toLocalTime();
    return withTime(locale.toString(local.date(), QLocale::LongFormat), local, locale);
}
