#pragma once

#include "model/RawValue.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The debrief of one session: a rating, what worked, what was missing and a tip for every
// rated question, and an overall verdict with points to focus on next time.
struct SessionFeedback {
    enum class Rating { strong, good, needsWork, noAnswer };

    struct Overall {
        Rating rating = Rating::good;
        QString summary;
        QStringList focus;

        QJsonObject toJson() const;
        static Overall fromJson(const QJsonValue& value);
        bool operator==(const Overall& other) const;
    };

    struct Item {
        QString question;
        QString answer;
        Rating rating = Rating::good;
        QStringList strengths;
        QStringList missing;
        QString tip;
        // Written only when present.
        std::optional<bool> skipped;

        QJsonObject toJson() const;
        static Item fromJson(const QJsonValue& value);
        bool operator==(const Item& other) const;
    };

    Overall overall;
    QList<Item> items;
    QDateTime createdAt;

    // Date-times in the whole-second UTC form of session files and uploads.
    QJsonObject toJson() const;
    // Strict: every key but "skipped" is required and must have its kind. A rating must be
    // text; a text that is none of the four ratings reads as good. Texts come back in NFC.
    // Throws JsonError.
    static SessionFeedback fromJson(const QJsonValue& value);

    // "Strong", "Good", "Needs work", "No answer".
    static QString label(Rating rating);
    // The lenient rating reader; nothing when the value is not text.
    static std::optional<Rating> ratingFromJson(const QJsonValue& value);
    // The rating under the key, read by ratingFromJson; throws JsonError when there is none.
    static Rating ratingField(const QJsonObject& object, const char* key);

    bool operator==(const SessionFeedback& other) const;
    bool operator!=(const SessionFeedback& other) const { return !(*this == other); }
};

template <> struct RawValues<SessionFeedback::Rating> {
    using R = SessionFeedback::Rating;
    static constexpr std::array values{std::pair{R::strong, "strong"}, std::pair{R::good, "good"},
                                       std::pair{R::needsWork, "needs work"},
                                       std::pair{R::noAnswer, "no answer"}};
};
