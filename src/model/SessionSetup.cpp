/*
 * Turns a session setup into its stored JSON and back, builds the fields sent with requests, and
 * holds question text to its limits. Stored values enter through fromJson, which starts from a
 * default setup and lets small readers replace a field only where the stored value has a usable
 * kind. The question text then goes through capQuestions, and payload later cuts it into single
 * questions with questionList. A table indexed by the language enumeration supplies display names
 * and speech locales. Writer, reader and equality cover the same fields, so a new field has to be
 * added to all three.
 */
#include "model/SessionSetup.h"

#include "model/Error.h"
#include "model/TextNormal.h"
#include "model/ValueText.h"

#include <QJsonArray>

namespace {

// One row of the language table. The pointers refer to string literals, which last as long as the
// program, so a row owns nothing.
struct LanguageTexts {
    // Not needed for the lookup; texts() compares it with the requested language to catch a row
    // out of order.
    SessionSetup::English language;
    const char16_t* displayName;
    const char* speechLocale;
};

using E = SessionSetup::English;
// In case order, so that the table can be indexed by the enumeration.
constexpr LanguageTexts kLanguages[] = {
    {E::australian, u"English (Australia)", "en-AU"},
    {E::british, u"English (UK)", "en-GB"},
    {E::american, u"English (US)", "en-US"},
    {E::canadian, u"English (Canada)", "en-CA"},
    {E::irish, u"English (Ireland)", "en-IE"},
    {E::newZealand, u"English (New Zealand)", "en-NZ"},
    {E::indian, u"English (India)", "en-IN"},
    {E::singapore, u"English (Singapore)", "en-SG"},
    {E::southAfrican, u"English (South Africa)", "en-ZA"},
    {E::german, u"Deutsch (Deutschland)", "de-DE"},
    {E::germanAustria, u"Deutsch (Österreich)", "de-AT"},
    {E::germanSwiss, u"Deutsch (Schweiz)", "de-CH"},
    {E::french, u"Français (France)", "fr-FR"},
    {E::frenchCanada, u"Français (Canada)", "fr-CA"},
    {E::spanish, u"Español (España)", "es-ES"},
    {E::spanishLatinAmerica, u"Español (Latinoamérica)", "es-MX"},
    {E::italian, u"Italiano", "it-IT"},
    {E::portugueseBrazil, u"Português (Brasil)", "pt-BR"},
    {E::portuguese, u"Português (Portugal)", "pt-PT"},
    {E::dutch, u"Nederlands", "nl-NL"},
    {E::swedish, u"Svenska", "sv-SE"},
    {E::danish, u"Dansk", "da-DK"},
    {E::norwegian, u"Norsk", "nb-NO"},
    {E::finnish, u"Suomi", "fi-FI"},
    {E::polish, u"Polski", "pl-PL"},
    {E::turkish, u"Türkçe", "tr-TR"},
    {E::russian, u"Русский", "ru-RU"},
    {E::arabic, u"العربية", "ar-SA"},
    {E::hebrew, u"עברית", "he-IL"},
    {E::hindi, u"हिन्दी", "hi-IN"},
    {E::indonesian, u"Bahasa Indonesia", "id-ID"},
    {E::malay, u"Bahasa Melayu", "ms-MY"},
    {E::thai, u"ไทย", "th-TH"},
    {E::vietnamese, u"Tiếng Việt", "vi-VN"},
    {E::japanese, u"日本語", "ja-JP"},
    {E::korean, u"한국어", "ko-KR"},
    {E::chineseSimplified, u"中文（简体）", "zh-CN"},
    {E::chineseTraditional, u"中文（繁體）", "zh-TW"},
    {E::cantonese, u"粵語", "zh-HK"},
};
// Stops the build when a language has a raw value but no row, or the reverse. Only the counts are
// compared; the order is left to the assertion in texts().
static_assert(std::size(kLanguages) == RawValues<SessionSetup::English>::values.size());

// The enumerator's value is the row number: australian reads row 0, british row 1. A language
// inserted mid-enumeration needs its row at the same position, or those after it would get a
// neighbour's texts.
const LanguageTexts& texts(SessionSetup::English language) {
    const auto index = std::size_t(language);
    // The bound is tested first, so an index past the table is not used to read a row. Builds with
    // assertions disabled skip both tests.
    Q_ASSERT(index < std::size(kLanguages) && kLanguages[index].language == language);
    return kLanguages[index];
}

// Replaces the field only when the value is text and a known raw value; otherwise the caller's
// default stays. E is the template's own parameter here and hides the language alias above.
template <typename E> void readEnum(const QJsonObject& object, const char* key, E& field) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return;
    if (auto parsed = fromRawValue<E>(value.toString()))
        field = *parsed;
}

// An empty text counts as a value and replaces the field; a missing key, null or number does not.
void readText(const QJsonObject& object, const char* key, QString& field) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        field = nfc(value.toString());
}

// Keeps absent and empty apart: "" gives a present, empty text, while a missing or null value
// leaves the field as it was.
void readOptionalText(const QJsonObject& object, const char* key, std::optional<QString>& field) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        field = nfc(value.toString());
}

// Unlike readEnum, text that is no UUID clears the field instead of keeping it. In fromJson the
// ids start out empty, so both come to the same.
void readId(const QJsonObject& object, const char* key, std::optional<QUuid>& field) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        field = uuidFromText(value.toString());
}

// Accepts JSON true and false alone; 1 or "true" leaves the default.
void readFlag(const QJsonObject& object, const char* key, bool& field) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isBool())
        field = value.toBool();
}

bool sameOptionalText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    // Both sides are present or both absent by now, so testing one is enough before dereferencing
    // the two.
    return !a || canonicallyEqual(*a, *b);
}

} // namespace

QString displayName(SessionSetup::English language) {
    return QString::fromUtf16(texts(language).displayName);
}

QString speechLocale(SessionSetup::English language) {
    return QString::fromLatin1(texts(language).speechLocale);
}

// The optional fields are written only when set, which lets fromJson tell absent from empty. An
// empty model is therefore stored, although payload() leaves it out.
QJsonObject SessionSetup::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("kind"), rawValue(kind));
    if (roleId)
        object.insert(QStringLiteral("roleId"), uuidUpper(*roleId));
    object.insert(QStringLiteral("roleTitle"), roleTitle);
    if (resumeId)
        object.insert(QStringLiteral("resumeId"), uuidUpper(*resumeId));
    object.insert(QStringLiteral("resumeName"), resumeName);
    object.insert(QStringLiteral("structure"), rawValue(structure));
    object.insert(QStringLiteral("length"), rawValue(length));
    object.insert(QStringLiteral("english"), rawValue(english));
    object.insert(QStringLiteral("textSize"), rawValue(textSize));
    object.insert(QStringLiteral("extraContext"), extraContext);
    if (provider)
        object.insert(QStringLiteral("provider"), *provider);
    if (model)
        object.insert(QStringLiteral("model"), *model);
    object.insert(QStringLiteral("questionSource"), rawValue(questionSource));
    object.insert(QStringLiteral("questionCount"), questionCount);
    object.insert(QStringLiteral("questionsText"), questionsText);
    object.insert(QStringLiteral("readQuestionsAloud"), readQuestionsAloud);
    object.insert(QStringLiteral("followUps"), followUps);
    return object;
}

SessionSetup SessionSetup::fromJson(const QJsonValue& value, CappedQuestions* questionsCut) {
    if (!value.isObject())
        throw JsonError(QStringLiteral("The session setup is not a JSON object."));
    const QJsonObject object = value.toObject();
    SessionSetup setup;
    readEnum(object, "kind", setup.kind);
    readId(object, "roleId", setup.roleId);
    readText(object, "roleTitle", setup.roleTitle);
    readId(object, "resumeId", setup.resumeId);
    readText(object, "resumeName", setup.resumeName);
    // Not read through readEnum, because structureFromText also maps other names and turns unknown
    // text into conversational.
    if (const QJsonValue structure = object.value(QLatin1String("structure")); structure.isString())
        setup.structure = structureFromText(structure.toString());
    readEnum(object, "length", setup.length);
    readEnum(object, "english", setup.english);
    readEnum(object, "textSize", setup.textSize);
    readText(object, "extraContext", setup.extraContext);
    readOptionalText(object, "provider", setup.provider);
    readOptionalText(object, "model", setup.model);
    readEnum(object, "questionSource", setup.questionSource);
    // 12 and 12.0 both give 12, while 2.5 or the text "12" keeps the default of 8.
    if (auto count = wholeNumber(object.value(QLatin1String("questionCount"))))
        setup.questionCount = *count;
    readText(object, "questionsText", setup.questionsText);
    // Runs after readText because NFC can change the length of a text; the limits apply to the
    // form that is kept.
    CappedQuestions capped = capQuestions(setup.questionsText);
    setup.questionsText = capped.text;
    // The capped text has to be copied into the setup first, since this move empties the local
    // result.
    if (questionsCut)
        *questionsCut = std::move(capped);
    readFlag(object, "readQuestionsAloud", setup.readQuestionsAloud);
    readFlag(object, "followUps", setup.followUps);
    return setup;
}

// "direct" gives simple, "story" and "detailed" give conversational, and a current raw value such
// as "star" gives its own case. Whatever is left falls back to conversational, so this does not
// fail.
SessionSetup::Structure SessionSetup::structureFromText(const QString& text) {
    if (text == QLatin1String("direct"))
        return Structure::simple;
    if (text == QLatin1String("story") || text == QLatin1String("detailed"))
        return Structure::conversational;
    return fromRawValue<Structure>(text).value_or(Structure::conversational);
}

QJsonObject SessionSetup::payload() const {
    QJsonObject object;
    object.insert(QStringLiteral("kind"), rawValue(kind));
    object.insert(QStringLiteral("structure"), rawValue(structure));
    object.insert(QStringLiteral("length"), rawValue(length));
    object.insert(QStringLiteral("english"), rawValue(english));
    object.insert(QStringLiteral("extraContext"), extraContext);
    if (roleId)
        object.insert(QStringLiteral("roleId"), uuidLower(*roleId));
    if (resumeId)
        object.insert(QStringLiteral("resumeId"), uuidLower(*resumeId));
    if (provider)
        object.insert(QStringLiteral("provider"), *provider);
    // An empty model is treated like an unset one here, whereas insertChoices sends it.
    if (model && !model->isEmpty())
        object.insert(QStringLiteral("model"), *model);
    // Only a mock session carries questions. They go out for each question source, as an empty
    // array when the text holds none.
    if (kind == Kind::mock) {
        object.insert(QStringLiteral("questionSource"), rawValue(questionSource));
        object.insert(QStringLiteral("questions"), QJsonArray::fromStringList(questionList()));
    }
    return object;
}

// Adds to a body the caller has begun: a set choice replaces a value already under its key, an
// unset one leaves the body untouched.
void SessionSetup::insertChoices(QJsonObject& body) const {
    if (roleId)
        body.insert(QStringLiteral("roleId"), uuidLower(*roleId));
    if (resumeId)
        body.insert(QStringLiteral("resumeId"), uuidLower(*resumeId));
    if (provider)
        body.insert(QStringLiteral("provider"), *provider);
    if (model)
        body.insert(QStringLiteral("model"), *model);
}

QStringList SessionSetup::questionList() const {
    QStringList questions;
    for (const QString& piece : splitAtLineBreaks(questionsText)) {
        const QString question = trimSpaces(piece);
        // splitAtLineBreaks has dropped empty pieces, but one made of spaces becomes empty only
        // after trimming. "Why us?", a line of blanks and " Your goals? " give two questions.
        if (!question.isEmpty())
            questions.append(question);
    }
    return questions;
}

// Length is counted in UTF-16 code units, so a character outside the Basic Multilingual Plane
// takes two.
QString SessionSetup::capQuestion(const QString& question) {
    if (question.size() <= maximumQuestionLength)
        return question;
    qsizetype end = maximumQuestionLength;
    // A high surrogate at index 499 has its other half at 500, beyond the cut. Stepping back drops
    // the whole character and leaves 499 units.
    if (question.at(end - 1).isHighSurrogate())
        --end;
    return question.left(end);
}

SessionSetup::CappedQuestions SessionSetup::capQuestions(const QString& questionsText) {
    // A text of at most 500 units cannot hold a longer row, and fewer than 50 line feeds make at
    // most 50 rows, so the text passes unchanged.
    CappedQuestions capped;
    // Fast path: most lists are far within both limits.
    if (questionsText.size() <= maximumQuestionLength &&
        questionsText.count(QLatin1Char('\n')) < maximumQuestions) {
        capped.text = questionsText;
        return capped;
    }
    QStringList rows;
    qsizetype start = 0;
    // With <= a final line feed still yields its empty last row, so "a\n" is rejoined as "a\n".
    // The last row sets start to size + 1, which ends the loop.
    while (start <= questionsText.size()) {
        qsizetype end = questionsText.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = questionsText.size();
        // Keeps scanning past the limit just to count: 53 rows give dropped = 3. Dropped rows are
        // not counted as shortened, and empty rows use up places too.
        if (rows.size() == maximumQuestions) {
            ++capped.dropped;
        } else {
            const QString row = questionsText.mid(start, end - start);
            const QString cut = capQuestion(row);
            if (cut.size() != row.size())
                ++capped.shortened;
            rows.append(cut);
        }
        start = end + 1;
    }
    capped.text = rows.join(QLatin1Char('\n'));
    return capped;
}

QString SessionSetup::lengthDescription(Structure structure, Length length) {
    // Points and steps have captions of their own; the other structures share the speaking times
    // below.
    switch (structure) {
    case Structure::points:
        switch (length) {
        case Length::short_:
            return QStringLiteral("2 headings, 3 bullets each");
        case Length::medium:
            return QStringLiteral("3 headings, 3–4 bullets each");
        case Length::long_:
            return QStringLiteral("4 headings, 4 bullets each");
        }
        break;
    case Structure::steps:
        switch (length) {
        case Length::short_:
            return QStringLiteral("3 steps");
        case Length::medium:
            return QStringLiteral("4 or 5 steps");
        case Length::long_:
            return QStringLiteral("6 or 7 steps");
        }
        break;
    case Structure::conversational:
    case Structure::simple:
    case Structure::human:
    case Structure::star:
        break;
    }
    switch (length) {
    case Length::short_:
        return QStringLiteral("About 20 seconds to say (35–60 words)");
    case Length::medium:
        return QStringLiteral("About 1¼ minutes to say (150–200 words)");
    case Length::long_:
        return QStringLiteral("About 2 minutes to say (250–320 words)");
    }
    // Reached only by a value outside the enumeration, since each named length returns above.
    return {};
}

// Texts compare canonically, ids and enumerations exactly. Question text is compared as a whole,
// so an extra blank line makes two setups differ even when questionList gives the same questions.
bool SessionSetup::operator==(const SessionSetup& other) const {
    return kind == other.kind && roleId == other.roleId && canonicallyEqual(roleTitle, other.roleTitle) &&
           resumeId == other.resumeId && canonicallyEqual(resumeName, other.resumeName) &&
           structure == other.structure && length == other.length && english == other.english &&
           textSize == other.textSize && canonicallyEqual(extraContext, other.extraContext) &&
           sameOptionalText(provider, other.provider) && sameOptionalText(model, other.model) &&
           questionSource == other.questionSource && questionCount == other.questionCount &&
           canonicallyEqual(questionsText, other.questionsText) &&
           readQuestionsAloud == other.readQuestionsAloud && followUps == other.followUps;
}
