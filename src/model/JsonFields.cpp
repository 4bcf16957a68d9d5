/*
 * Reads typed fields out of a QJsonObject and throws JsonError as soon as one does not fit.
 * Required readers fetch the value through required, optional ones test it through present first.
 * The JSON type is checked before converting, because Qt's toString, toArray and toBool return a
 * default for a wrong type instead of failing. No state is kept between calls, so fields can be
 * read in any order.
 */
#include "model/JsonFields.h"

#include "model/Error.h"
#include "model/TextNormal.h"
#include "model/ValueText.h"

namespace {
[[noreturn]] void fail(const char* key, const char* problem) {
    throw JsonError(QStringLiteral("\"%1\" %2.").arg(QLatin1String(key), QLatin1String(problem)));
}

QJsonValue required(const QJsonObject& object, const char* key) {
    const auto it = object.constFind(QLatin1String(key));
    // Missing and null are told apart just for the message; both are refused.
    if (it == object.constEnd())
        fail(key, "is missing");
    if (it->isNull())
        fail(key, "is null");
    return *it;
}

// The value, or an undefined value when the key is missing or null.
QJsonValue present(const QJsonObject& object, const char* key) {
    // value() gives undefined for a missing key, so turning null into undefined leaves callers one
    // test, isUndefined, for both cases.
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}
} // namespace

namespace JsonFields {

QJsonObject object(const QJsonValue& value, const char* what) {
    if (!value.isObject())
        throw JsonError(QStringLiteral("%1 is not a JSON object.").arg(QLatin1String(what)));
    return value.toObject();
}

bool isPresent(const QJsonObject& object, const char* key) {
    return !present(object, key).isUndefined();
}

QString text(const QJsonObject& object, const char* key) {
    const QJsonValue value = required(object, key);
    if (!value.isString())
        fail(key, "is not text");
    return nfc(value.toString());
}

std::optional<QString> optionalText(const QJsonObject& object, const char* key) {
    const QJsonValue value = present(object, key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        fail(key, "is not text");
    return nfc(value.toString());
}

QStringList textList(const QJsonObject& object, const char* key) {
    QStringList texts;
    // array refuses a missing, null or non-list value first; an empty list gives an empty result.
    // One wrong element refuses the whole list: ["a", 1] throws and "a" is not returned.
    for (const QJsonValue& element : array(object, key)) {
        if (!element.isString())
            fail(key, "holds a value that is not text");
        texts.append(nfc(element.toString()));
    }
    return texts;
}

QJsonArray array(const QJsonObject& object, const char* key) {
    const QJsonValue value = required(object, key);
    if (!value.isArray())
        fail(key, "is not a list");
    return value.toArray();
}

QDateTime dateTime(const QJsonObject& object, const char* key) {
    const QJsonValue value = required(object, key);
    if (!value.isString())
        fail(key, "is not a date-time");
    // Text that cannot be read gets a different message from a value that is not text at all.
    const auto time = dateTimeFromText(value.toString());
    if (!time)
        fail(key, "is not a date-time in whole seconds");
    return *time;
}

std::optional<QDateTime> optionalDateTime(const QJsonObject& object, const char* key) {
    if (present(object, key).isUndefined())
        return std::nullopt;
    // Looks the key up again; the value is known to be there, so just its kind and form can still
    // fail.
    return dateTime(object, key);
}

std::optional<qint64> optionalWholeNumber(const QJsonObject& object, const char* key) {
    const QJsonValue value = present(object, key);
    if (value.isUndefined())
        return std::nullopt;
    const auto number = wholeNumber(value);
    if (!number)
        fail(key, "is not a whole number");
    return number;
}

std::optional<bool> optionalBool(const QJsonObject& object, const char* key) {
    const QJsonValue value = present(object, key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isBool())
        fail(key, "is not true or false");
    return value.toBool();
}

QUuid uuid(const QJsonObject& object, const char* key) {
    const QJsonValue value = required(object, key);
    // A value of another kind and text that uuidFromText refuses both end as no id, so they share
    // one message.
    const auto id = value.isString() ? uuidFromText(value.toString()) : std::nullopt;
    if (!id)
        fail(key, "is not a UUID");
    return *id;
}

std::optional<QUuid> optionalUuid(const QJsonObject& object, const char* key) {
    if (!isPresent(object, key))
        return std::nullopt;
    return uuid(object, key);
}

} // namespace JsonFields
