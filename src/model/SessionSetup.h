#pragma once

#include "model/RawValue.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// What one session is: live or mock, for which role and resume, how the suggested answers
// look, in which language, and for a mock interview where its questions come from.
//
// Texts compare canonically: a composed and a decomposed form of the same text are equal.
struct SessionSetup {
    enum class Kind { live, mock };
    enum class Structure { points, conversational, simple, human, steps, star };
    // Raw values "short" and "long"; the trailing underscore only dodges the C++ keywords.
    enum class Length { short_, medium, long_ };
    enum class TextSize { small, medium, large };
    enum class QuestionSource { generate, coach, list };
    // The language of answers, mock questions, the question voice and speech recognition.
    enum class English {
        australian,
        british,
        american,
        canadian,
        irish,
        newZealand,
        indian,
        singapore,
        southAfrican,
        german,
        germanAustria,
        germanSwiss,
        french,
        frenchCanada,
        spanish,
        spanishLatinAmerica,
        italian,
        portugueseBrazil,
        portuguese,
        dutch,
        swedish,
        danish,
        norwegian,
        finnish,
        polish,
        turkish,
        russian,
        arabic,
        hebrew,
        hindi,
        indonesian,
        malay,
        thai,
        vietnamese,
        japanese,
        korean,
        chineseSimplified,
        chineseTraditional,
        cantonese,
    };

    Kind kind = Kind::live;
    std::optional<QUuid> roleId;
    QString roleTitle;
    std::optional<QUuid> resumeId;
    QString resumeName;
    Structure structure = Structure::conversational;
    Length length = Length::medium;
    English english = English::australian;
    TextSize textSize = TextSize::medium;
    QString extraContext;
    std::optional<QString> provider;
    std::optional<QString> model;
    QuestionSource questionSource = QuestionSource::coach;
    qint64 questionCount = 8;
    QString questionsText;
    bool readQuestionsAloud = true;
    bool followUps = false;

    // The stored form (drafts, last setup, session files): every field under its own name,
    // ids upper case, absent optionals left out.
    QJsonObject toJson() const;
    struct CappedQuestions;
    // The lenient reader of the stored form: a missing, null or unreadable field keeps its
    // default. Throws JsonError only when the value is not an object. Texts come back in NFC.
    // The question text is held to the limits below; questionsCut, when given, learns what
    // that left out.
    static SessionSetup fromJson(const QJsonValue& value, CappedQuestions* questionsCut = nullptr);

    // The shorter form the service receives with answers, the warm-up and uploads.
    QJsonObject payload() const;
    // The role, resume and model chosen, as the question and debrief requests send them:
    // each only when set, ids in lower case; unlike payload(), an empty model is sent as it
    // is, naming the service's default.
    void insertChoices(QJsonObject& body) const;

    // The mock questions: questionsText cut at line breaks, trimmed, empty lines dropped.
    QStringList questionList() const;

    // No interview needs more questions or longer ones; a list beyond these would take the
    // wizard seconds to lay out, at every start while it is the draft. Every way in (a stored
    // setup, a pasted list, the service's questions, a typed row) is held to them.
    static constexpr int maximumQuestions = 50;
    static constexpr int maximumQuestionLength = 500;
    // A question text within the limits: the rows (lines at line feeds) past
    // maximumQuestions dropped, each row cut to maximumQuestionLength characters.
    struct CappedQuestions {
        QString text;
        int dropped = 0;   // rows left out
        int shortened = 0; // rows cut short
        bool changed() const { return dropped > 0 || shortened > 0; }
    };
    static CappedQuestions capQuestions(const QString& questionsText);
    // One question cut to maximumQuestionLength characters, never inside a character.
    static QString capQuestion(const QString& question);

    // The caption under the length picker.
    static QString lengthDescription(Structure structure, Length length);

    // A structure read from stored text, mapping the names of earlier versions.
    static Structure structureFromText(const QString& text);

    bool operator==(const SessionSetup& other) const;
    bool operator!=(const SessionSetup& other) const { return !(*this == other); }
};

// The language's own name for itself, as the language picker and the review show it.
QString displayName(SessionSetup::English language);
// The locale identifier for recognition and system voices ("en-AU", "de-CH").
QString speechLocale(SessionSetup::English language);

template <> struct RawValues<SessionSetup::Kind> {
    static constexpr std::array values{std::pair{SessionSetup::Kind::live, "live"},
                                       std::pair{SessionSetup::Kind::mock, "mock"}};
};

template <> struct RawValues<SessionSetup::Structure> {
    using S = SessionSetup::Structure;
    static constexpr std::array values{
        std::pair{S::points, "points"}, std::pair{S::conversational, "conversational"},
        std::pair{S::simple, "simple"}, std::pair{S::human, "human"},
        std::pair{S::steps, "steps"},   std::pair{S::star, "star"}};
};

template <> struct RawValues<SessionSetup::Length> {
    using L = SessionSetup::Length;
    static constexpr std::array values{std::pair{L::short_, "short"}, std::pair{L::medium, "medium"},
                                       std::pair{L::long_, "long"}};
};

template <> struct RawValues<SessionSetup::TextSize> {
    using T = SessionSetup::TextSize;
    static constexpr std::array values{std::pair{T::small, "small"}, std::pair{T::medium, "medium"},
                                       std::pair{T::large, "large"}};
};

template <> struct RawValues<SessionSetup::QuestionSource> {
    using Q = SessionSetup::QuestionSource;
    static constexpr std::array values{std::pair{Q::generate, "generate"}, std::pair{Q::coach, "coach"},
                                       std::pair{Q::list, "list"}};
};

template <> struct RawValues<SessionSetup::English> {
    using E = SessionSetup::English;
    static constexpr std::array values{
        std::pair{E::australian, "australian"},
        std::pair{E::british, "british"},
        std::pair{E::american, "american"},
        std::pair{E::canadian, "en-CA"},
        std::pair{E::irish, "en-IE"},
        std::pair{E::newZealand, "en-NZ"},
        std::pair{E::indian, "en-IN"},
        std::pair{E::singapore, "en-SG"},
        std::pair{E::southAfrican, "en-ZA"},
        std::pair{E::german, "de-DE"},
        std::pair{E::germanAustria, "de-AT"},
        std::pair{E::germanSwiss, "de-CH"},
        std::pair{E::french, "fr-FR"},
        std::pair{E::frenchCanada, "fr-CA"},
        std::pair{E::spanish, "es-ES"},
        std::pair{E::spanishLatinAmerica, "es-MX"},
        std::pair{E::italian, "it-IT"},
        std::pair{E::portugueseBrazil, "pt-BR"},
        std::pair{E::portuguese, "pt-PT"},
        std::pair{E::dutch, "nl-NL"},
        std::pair{E::swedish, "sv-SE"},
        std::pair{E::danish, "da-DK"},
        std::pair{E::norwegian, "nb-NO"},
        std::pair{E::finnish, "fi-FI"},
        std::pair{E::polish, "pl-PL"},
        std::pair{E::turkish, "tr-TR"},
        std::pair{E::russian, "ru-RU"},
        std::pair{E::arabic, "ar-SA"},
        std::pair{E::hebrew, "he-IL"},
        std::pair{E::hindi, "hi-IN"},
        std::pair{E::indonesian, "id-ID"},
        std::pair{E::malay, "ms-MY"},
        std::pair{E::thai, "th-TH"},
        std::pair{E::vietnamese, "vi-VN"},
        std::pair{E::japanese, "ja-JP"},
        std::pair{E::korean, "ko-KR"},
        std::pair{E::chineseSimplified, "zh-CN"},
        std::pair{E::chineseTraditional, "zh-TW"},
        std::pair{E::cantonese, "zh-HK"},
    };
};

// The enumerations as keys of QHash and QSet.
inline size_t qHash(SessionSetup::Kind v, size_t seed = 0) noexcept {
    return qHash(int(v), seed);
}
inline size_t qHash(SessionSetup::Structure v, size_t seed = 0) noexcept {
    return qHash(int(v), seed);
}
inline size_t qHash(SessionSetup::Length v, size_t seed = 0) noexcept {
    return qHash(int(v), seed);
}
inline size_t qHash(SessionSetup::TextSize v, size_t seed = 0) noexcept {
    return qHash(int(v), seed);
}
inline size_t qHash(SessionSetup::QuestionSource v, size_t seed = 0) noexcept {
    return qHash(int(v), seed);
}
inline size_t qHash(SessionSetup::English v, size_t seed = 0) noexcept {
    return qHash(int(v), seed);
}
