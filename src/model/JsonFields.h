#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// Strict readers of the fields of a JSON object, for formats where a missing required key or
// a value of the wrong kind makes the whole value unreadable. Each throws JsonError naming
// the key. Texts come back in NFC. "Optional" fields may be missing or null; a present
// value of the wrong kind still throws.
namespace JsonFields {
QJsonObject object(const QJsonValue& value, const char* what);
// Whether the key holds a value: it is neither missing nor null.
bool isPresent(const QJsonObject& object, const char* key);

QString text(const QJsonObject& object, const char* key);
std::optional<QString> optionalText(const QJsonObject& object, const char* key);
QStringList textList(const QJsonObject& object, const char* key);
QJsonArray array(const QJsonObject& object, const char* key);
// Whole-second RFC 3339 date-times (dateTimeFromText).
QDateTime dateTime(const QJsonObject& object, const char* key);
std::optional<QDateTime> optionalDateTime(const QJsonObject& object, const char* key);
std::optional<qint64> optionalWholeNumber(const QJsonObject& object, const char* key);
std::optional<bool> optionalBool(const QJsonObject& object, const char* key);
// 36-character UUID text in either case (uuidFromText).
QUuid uuid(const QJsonObject& object, const char* key);
std::optional<QUuid> optionalUuid(const QJsonObject& object, const char* key);
} // namespace JsonFields
