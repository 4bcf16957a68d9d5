#pragma once

#include "model/SessionFeedback.h"
#include "model/SessionSetup.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

// One finished session: its transcript, the suggested answers with their timings, the
// setup it ran with, its debrief and its owner. The in-memory form everywhere, and the
// content of one session file.
struct SavedSession {
    struct Turn {
        // "Panel" or "You" as written by this application; any text is kept on reading.
        QString speaker;
        QString text;
        // When the turn began.
        QDateTime at;

        QJsonObject toJson() const;
        bool operator==(const Turn& other) const;
    };

    struct Answer {
        QString question;
        QString text;
        // When the answer was requested.
        QDateTime at;
        // When the question was asked.
        std::optional<QDateTime> askedAt;
        // What started the answer: "question mark", "pause", "turn end", "button", …
        std::optional<QString> trigger;
        std::optional<qint64> firstWordMs;
        std::optional<qint64> waitMs;

        QJsonObject toJson() const;
        bool operator==(const Answer& other) const;
    };

    QUuid id;
    QDateTime startedAt;
    QDateTime endedAt;
    QList<Turn> turns;
    QList<Answer> answers;
    std::optional<SessionSetup> setup;
    std::optional<SessionFeedback> feedback;
    // The owner's e-mail address in lower case; absent until an account claims the session.
    std::optional<QString> account;

    // The file form: ids upper case, date-times in whole seconds UTC, absent optionals left
    // out, never null.
    QJsonObject toJson() const;

    // The bytes of a session file: UTF-8, pretty-printed, keys sorted, "/" written "\/".
    QByteArray encode() const;
    // The strict reader of the bytes of a session file (SavedSessionReader); throws
    // JsonError when they do not decode. Unknown keys are ignored.
    static SavedSession decode(const QByteArray& bytes);

    // One entry of the transcript as it is read back: a turn or a suggested answer.
    using Entry = std::variant<Turn, Answer>;
    // Turns and suggested answers by time; at equal times turns come first, and each kind
    // keeps its stored order.
    QList<Entry> timeline() const;

    // The text report: heading, debrief if any, then turns and suggested answers by time.
    // The start time is shown in the locale given and the local time zone.
    QString markdown(const QLocale& locale = QLocale()) const;

    // The role title of the setup, or "Interview" when there is none.
    QString title() const;

    // Whether the session gets a debrief: a mock interview, or a session with at least one
    // suggested answer.
    bool needsDebrief() const;

    bool operator==(const SavedSession& other) const;
    bool operator!=(const SavedSession& other) const { return !(*this == other); }
};
