/*
 * Converts a debrief between its structs and JSON, from the whole down to the overall verdict and
 * the items, and compares debriefs. Reading is strict about structure: JsonFields or ratingField
 * throws JsonError at the first bad field, and no partial debrief is returned. Rating texts are
 * the lenient exception, since an unknown one still gives a rating. Equality treats canonically
 * equivalent texts as the same, because reading brings texts into NFC.
 */
#include "model/SessionFeedback.h"

#include "model/Error.h"
#include "model/JsonFields.h"
#include "model/TextNormal.h"
#include "model/ValueText.h"

#include <QJsonArray>

namespace {

using Rating = SessionFeedback::Rating;

// Compares position by position, so order counts. The size test must come first, because the loop
// uses the length of a to index b.
bool sameTexts(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!canonicallyEqual(a.at(i), b.at(i)))
            return false;
    return true;
}

} // namespace

std::optional<Rating> SessionFeedback::ratingFromJson(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    // A text that matches no rating, even by case alone, counts as good, so a new or misspelt
    // rating does not make the debrief unreadable. Just a value that is not text gives no rating.
    return fromRawValue<Rating>(value.toString()).value_or(Rating::good);
}

Rating SessionFeedback::ratingField(const QJsonObject& object, const char* key) {
    // value() gives undefined for a missing key, which is not a string, so a missing key, null and
    // a number all end in the same error.
    const auto rating = ratingFromJson(object.value(QLatin1String(key)));
    if (!rating)
        throw JsonError(QStringLiteral("\"%1\" is not a rating.").arg(QLatin1String(key)));
    return *rating;
}

QString SessionFeedback::label(Rating rating) {
    // The switch has no default, so a compiler that warns about unhandled cases can point here
    // when a rating is added. The empty text after it is reached just by a value outside the enum.
    switch (rating) {
    case Rating::strong:
        return QStringLiteral("Strong");
    case Rating::good:
        return QStringLiteral("Good");
    case Rating::needsWork:
        return QStringLiteral("Needs work");
    case Rating::noAnswer:
        return QStringLiteral("No answer");
    }
    return {};
}

QJsonObject SessionFeedback::Overall::toJson() const {
    return QJsonObject{{QStringLiteral("rating"), rawValue(rating)},
                       {QStringLiteral("summary"), summary},
                       {QStringLiteral("focus"), QJsonArray::fromStringList(focus)}};
}

SessionFeedback::Overall SessionFeedback::Overall::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonFields::object(value, "The overall verdict");
    Overall overall;
    overall.rating = ratingField(object, "rating");
    overall.summary = JsonFields::text(object, "summary");
    // The list may be empty, but the key must be there; toJson writes it in either case.
    overall.focus = JsonFields::textList(object, "focus");
    return overall;
}

bool SessionFeedback::Overall::operator==(const Overall& other) const {
    return rating == other.rating && canonicallyEqual(summary, other.summary) &&
           sameTexts(focus, other.focus);
}

QJsonObject SessionFeedback::Item::toJson() const {
    QJsonObject object{{QStringLiteral("question"), question},
                       {QStringLiteral("answer"), answer},
                       {QStringLiteral("rating"), rawValue(rating)},
                       {QStringLiteral("strengths"), QJsonArray::fromStringList(strengths)},
                       {QStringLiteral("missing"), QJsonArray::fromStringList(missing)},
                       {QStringLiteral("tip"), tip}};
    // Three states are kept apart: absent leaves the key out, while true and false are both
    // written.
    if (skipped)
        object.insert(QStringLiteral("skipped"), *skipped);
    return object;
}

SessionFeedback::Item SessionFeedback::Item::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonFields::object(value, "A debrief item");
    Item item;
    item.question = JsonFields::text(object, "question");
    item.answer = JsonFields::text(object, "answer");
    item.rating = ratingField(object, "rating");
    item.strengths = JsonFields::textList(object, "strengths");
    item.missing = JsonFields::textList(object, "missing");
    item.tip = JsonFields::text(object, "tip");
    // Missing and null both give no value, not false, so an item without the key is written back
    // without it.
    item.skipped = JsonFields::optionalBool(object, "skipped");
    return item;
}

bool SessionFeedback::Item::operator==(const Item& other) const {
    return canonicallyEqual(question, other.question) && canonicallyEqual(answer, other.answer) &&
           rating == other.rating && sameTexts(strengths, other.strengths) &&
           sameTexts(missing, other.missing) && canonicallyEqual(tip, other.tip) && skipped == other.skipped;
}

QJsonObject SessionFeedback::toJson() const {
    QJsonArray itemArray;
    // Without items the array is written empty and not left out, because fromJson requires the
    // key.
    for (const Item& item : items)
        itemArray.append(item.toJson());
    return QJsonObject{{QStringLiteral("overall"), overall.toJson()},
                       {QStringLiteral("items"), itemArray},
                       {QStringLiteral("createdAt"), dateTimeText(createdAt)}};
}

SessionFeedback SessionFeedback::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonFields::object(value, "The debrief");
    SessionFeedback feedback;
    // A missing "overall" arrives as an undefined value, and Overall::fromJson refuses it as not
    // being a JSON object.
    feedback.overall = Overall::fromJson(object.value(QLatin1String("overall")));
    // Items keep their order in the file, which is also the order they are numbered in by the
    // report. One bad item refuses the whole debrief.
    for (const QJsonValue& item : JsonFields::array(object, "items"))
        feedback.items.append(Item::fromJson(item));
    feedback.createdAt = JsonFields::dateTime(object, "createdAt");
    return feedback;
}

// createdAt counts too, so two debriefs with the same content made at different times are not
// equal.
bool SessionFeedback::operator==(const SessionFeedback& other) const {
    return overall == other.overall && items == other.items && createdAt == other.createdAt;
}
