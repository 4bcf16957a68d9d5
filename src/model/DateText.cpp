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

// Hours and minutes. The C locale's short time carries seconds ("14:00:00"), which no
// session time needs.
QString deriveTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    format.remove(seconds);
    return format;
}

struct Formats {
    QString abbreviatedDate;
    QString time;
};

// Derived once per locale: lists format a date per row, thousands at once.
Formats formatsOf(const QLocale& locale) {
    static thread_local QHash<QLocale, Formats> formats;
    auto known = formats.constFind(locale);
    if (known == formats.constEnd())
        known = formats.insert(locale, Formats{deriveAbbreviatedFormat(locale), deriveTimeFormat(locale)});
    return *known;
}

QString withTime(const QString& date, const QDateTime& local, const QLocale& locale) {
    return date + QStringLiteral(", ") + locale.toString(local.time(), formatsOf(locale).time);
}

} // namespace

QString abbreviatedDateTime(const QDateTime& time, const QLocale& locale) {
    const QDateTime local = time.toLocalTime();
    return withTime(locale.toString(local.date(), formatsOf(locale).abbreviatedDate), local, locale);
}

QString completeDateTime(const QDateTime& time, const QLocale& locale) {
    const QDateTime local = time.toLocalTime();
    return withTime(locale.toString(local.date(), QLocale::LongFormat), local, locale);
}
