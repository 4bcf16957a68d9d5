#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// How a session's start is written for people: in the local time zone (times are stored in
// UTC) and in the locale's own order and names. Qt's locales have no medium date style, so
// the abbreviated form is derived from the long one.

// Abbreviated month, day and year, then hours and minutes: "Mar 1, 2025, 2:00 PM",
// "1. März 2025, 14:00".
QString abbreviatedDateTime(const QDateTime& time, const QLocale& locale = QLocale());

// Weekday, day, month name and year written out, then hours and minutes:
// "Saturday, March 1, 2025, 2:00 PM".
QString completeDateTime(const QDateTime& time, const QLocale& locale = QLocale());
