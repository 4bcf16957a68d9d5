/*
 * Parses the bytes of a session file with simdjson and copies them field by field into a
 * SavedSession, throwing JsonError at the first field that does not fit. If simdjson refuses the
 * text, Qt parses it, lone surrogates are replaced, and the rewritten text goes through simdjson
 * again, so both paths end in sessionOf. The setup and the debrief are handed to their own readers
 * as Qt values. The simdjson elements are views into the parser's buffers and must be used up
 * before the same thread parses again.
 */
#include "model/SavedSessionReader.h"

#include "model/Error.h"
#include "model/TextNormal.h"
#include "model/ValueText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <optional>
#include <simdjson.h>
#include <string_view>

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

[[noreturn]] void fail(const char* key, const char* problem) {
    throw JsonError(QStringLiteral("\"%1\" %2.").arg(QLatin1String(key), QLatin1String(problem)));
}

// Copies the characters, so the result outlives the parser's buffers. The size is passed because
// the view need not end in a zero byte and may hold one inside.
QString textFrom(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The value of key, its last one when the key is given twice; none when it is missing.
std::optional<element> find(const object& fields, std::string_view key) {
    // The loop runs to the end on purpose: a later match replaces an earlier one, so {"a":1,"a":2}
    // gives 2. simdjson's own lookup by key would stop at the first.
    std::optional<element> found;
    for (const auto field : fields)
        if (field.key == key)
            found = field.value;
    return found;
}

// Judges the last value of a repeated key: with "id" given first as text and then as null, the
// field is refused as null.
element required(const object& fields, const char* key) {
    const std::optional<element> value = find(fields, key);
    if (!value)
        fail(key, "is missing");
    if (value->is_null())
        fail(key, "is null");
    return *value;
}

// The value of key; none when it is missing or null.
std::optional<element> present(const object& fields, const char* key) {
    std::optional<element> value = find(fields, key);
    if (value && value->is_null())
        return std::nullopt;
    return value;
}

object fieldsOf(const element& value, const char* what) {
    object fields;
    // get reports a wrong type through its error code and does not throw, so the code has to be
    // compared before fields is used.
    if (value.get(fields) != simdjson::SUCCESS)
        throw JsonError(QStringLiteral("%1 is not a JSON object.").arg(QLatin1String(what)));
    return fields;
}

QString textOf(const element& value, const char* key) {
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS)
        fail(key, "is not text");
    return nfc(textFrom(text));
}

// The value of key read with readValue; none when the key is missing or null.
template <typename Read>
auto optional(const object& fields, const char* key, Read readValue)
    -> std::optional<decltype(readValue(element(), key))> {
    // readValue runs just for a value that is there, so its errors are about the kind or form of
    // the value, never about a missing key.
    const std::optional<element> value = present(fields, key);
    if (!value)
        return std::nullopt;
    return readValue(*value, key);
}

QString text(const object& fields, const char* key) {
    return textOf(required(fields, key), key);
}

QDateTime dateTimeOf(const element& value, const char* key) {
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS)
        fail(key, "is not a date-time");
    const std::optional<QDateTime> time = dateTimeFromText(textFrom(text));
    if (!time)
        fail(key, "is not a date-time in whole seconds");
    return *time;
}

QDateTime dateTime(const object& fields, const char* key) {
    return dateTimeOf(required(fields, key), key);
}

qint64 wholeNumberOf(const element& value, const char* key) {
    int64_t integer = 0;
    // Integers that fit in 64 signed bits end here without passing through a double, which is
    // exact only up to 2^53.
    if (value.get(integer) == simdjson::SUCCESS)
        return qint64(integer);
    // simdjson also converts integers when asked for a double, so is_double has to be tested
    // first: it keeps out 9223372036854775808, one more than qint64 can hold, which arrives as an
    // unsigned integer. For a real double, wholeNumber decides.
    double real = 0;
    // Integers beyond 64 bits arrive as unsigned integers or doubles: neither is whole here.
    const std::optional<qint64> number =
        value.is_double() && value.get(real) == simdjson::SUCCESS ? wholeNumber(real) : std::nullopt;
    if (!number)
        fail(key, "is not a whole number");
    return *number;
}

QUuid uuid(const object& fields, const char* key) {
    std::string_view text;
    // required throws by itself for a missing or null key; text of the wrong form and values of
    // another kind both end as no id.
    const std::optional<QUuid> id =
        required(fields, key).get(text) == simdjson::SUCCESS ? uuidFromText(textFrom(text)) : std::nullopt;
    if (!id)
        fail(key, "is not a UUID");
    return *id;
}

simdjson::dom::array array(const object& fields, const char* key) {
    simdjson::dom::array list;
    if (required(fields, key).get(list) != simdjson::SUCCESS)
        fail(key, "is not a list");
    return list;
}

// A part of the file that Qt's JSON types read elsewhere (the setup, the debrief).
QJsonValue qtValue(const element& value) {
    if (!value.is_object())
        return QJsonValue(QJsonValue::Undefined); // refused as "not a JSON object" by the reader
    // The byte array borrows the characters of text without copying them, so text must live until
    // fromJson has finished. Minifying keeps repeated keys, and Qt then takes the last one, as
    // find does.
    const std::string text = simdjson::minify(value);
    return QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), qsizetype(text.size()))).object();
}

// Qt keeps the lone surrogate an escape such as \ud800 gives, and writes it back the
// same way; simdjson refuses it. Each one becomes a replacement character.
QJsonValue withoutLoneSurrogates(const QJsonValue& value) {
    if (value.isString()) {
        const QString text = value.toString();
        // Valid text is returned as it is; the way through UTF-8 is needed just where a surrogate
        // has no partner, which UTF-8 cannot express.
        return text.isValidUtf16() ? value : QJsonValue(QString::fromUtf8(text.toUtf8()));
    }
    if (value.isArray()) {
        QJsonArray list;
        // Calls itself for each element, so text nested at any depth is reached; the order of the
        // list is kept.
        for (const QJsonValue& element : value.toArray())
            list.append(withoutLoneSurrogates(element));
        return list;
    }
    if (value.isObject()) {
        QJsonObject fields;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            fields.insert(it.key(), withoutLoneSurrogates(it.value()));
        return fields;
    }
    // Numbers, booleans and null hold no text and pass unchanged.
    return value;
}

SavedSession::Turn turnOf(const element& value) {
    const object fields = fieldsOf(value, "A turn");
    SavedSession::Turn turn;
    // Members are read in turn and the first bad one throws, so a turn with several faults is
    // reported by the first of them in this order.
    turn.speaker = text(fields, "speaker");
    turn.text = text(fields, "text");
    turn.at = dateTime(fields, "at");
    return turn;
}

SavedSession::Answer answerOf(const element& value) {
    const object fields = fieldsOf(value, "An answer");
    SavedSession::Answer answer;
    answer.question = text(fields, "question");
    answer.text = text(fields, "text");
    answer.at = dateTime(fields, "at");
    // These four may be missing or null and then stay empty; a value of the wrong kind still
    // refuses the answer, and with it the whole session.
    answer.askedAt = optional(fields, "askedAt", dateTimeOf);
    answer.trigger = optional(fields, "trigger", textOf);
    answer.firstWordMs = optional(fields, "firstWordMs", wholeNumberOf);
    answer.waitMs = optional(fields, "waitMs", wholeNumberOf);
    return answer;
}

SavedSession sessionOf(const element& document) {
    const object fields = fieldsOf(document, "The session");
    SavedSession session;
    session.id = uuid(fields, "id");
    session.startedAt = dateTime(fields, "startedAt");
    session.endedAt = dateTime(fields, "endedAt");
    const simdjson::dom::array turns = array(fields, "turns");
    // Reserving just saves reallocations; the loop decides how many turns are stored.
    session.turns.reserve(qsizetype(turns.size()));
    for (const element turn : turns)
        session.turns.append(turnOf(turn));
    const simdjson::dom::array answers = array(fields, "answers");
    session.answers.reserve(qsizetype(answers.size()));
    for (const element answer : answers)
        session.answers.append(answerOf(answer));
    // A null setup counts as absent and is not passed on. The same holds for the debrief below.
    if (const std::optional<element> setup = present(fields, "setup"))
        session.setup = SessionSetup::fromJson(qtValue(*setup));
    if (const std::optional<element> feedback = present(fields, "feedback"))
        session.feedback = SessionFeedback::fromJson(qtValue(*feedback));
    session.account = optional(fields, "account", textOf);
    return session;
}

} // namespace

namespace SavedSessionReader {

SavedSession read(const QByteArray& bytes) {
    // A parser keeps its buffers for the next file; the store reads files on several threads.
    thread_local simdjson::dom::parser parser;
    // Points into the parser's buffers. sessionOf copies what it needs into Qt types before read
    // returns, so the next file on this thread can reuse them.
    element document;
    const simdjson::error_code error =
        parser.parse(bytes.constData(), std::size_t(bytes.size())).get(document);
    if (error == simdjson::SUCCESS)
        return sessionOf(document);
    // Qt decides whether the bytes are JSON at all. If it refuses them too, its message is the one
    // reported.
    QJsonParseError qtError;
    const QJsonDocument qt = QJsonDocument::fromJson(bytes, &qtError);
    if (qtError.error != QJsonParseError::NoError)
        throw JsonError(QStringLiteral("The session file is not JSON: %1.").arg(qtError.errorString()));
    if (!qt.isObject())
        throw JsonError(QStringLiteral("The session is not a JSON object."));
    // The compact text must stay alive while simdjson parses it, hence the named variable.
    const QByteArray rewritten =
        QJsonDocument(withoutLoneSurrogates(qt.object()).toObject()).toJson(QJsonDocument::Compact);
    // Reuses the same parser and document; the first parse failed, so nothing still points into
    // the old buffers. The message gives the error of that first parse, which concerns the file's
    // own bytes and not the rewritten ones.
    if (parser.parse(rewritten.constData(), std::size_t(rewritten.size())).get(document) != simdjson::SUCCESS)
        throw JsonError(QStringLiteral("The session file is not JSON: %1.")
                            .arg(QLatin1String(simdjson::error_message(error))));
    return sessionOf(document);
}

} // namespace SavedSessionReader
