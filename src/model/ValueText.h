#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

// The text forms of ids, date-times and whole numbers in the JSON that the application
// writes and reads.

// A UUID in exactly the 36-character 8-4-4-4-12 form, hexadecimal digits of either case;
// anything else (braces, other lengths, other characters) gives no id.
std::optional<QUuid> uuidFromText(const QString& text);
// 36-character text without braces: upper case on disk, lower case to the service.
QString uuidUpper(const QUuid& id);
QString uuidLower(const QUuid& id);

// RFC 3339 in UTC with whole seconds and "Z", e.g. 2025-03-01T14:05:09Z; the fraction of a
// second is dropped (never rounded up).
QString dateTimeText(const QDateTime& time);
// The strict reader of that form: date, "T", time in whole seconds, then "Z" or an offset
// ±HH:MM (or ±HHMM). A fraction of a second, a missing zone or an impossible date gives no
// time. The result is in UTC.
std::optional<QDateTime> dateTimeFromText(const QString& text);

// A JSON number that is a whole number within the signed 64-bit range (1e3 and 5.0 count);
// anything else gives no number.
std::optional<qint64> wholeNumber(const QJsonValue& value);
// A double that holds a whole number within 64 bits, as that number.
std::optional<qint64> wholeNumber(double value);
