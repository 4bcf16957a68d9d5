#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// The service's practice plan for a role: questions from the role's question bank, each
// with why it was chosen, and how far the user's practice of the role has come. Read from
// the service only, never written.
struct CoachPlan {
    struct Question {
        QString text;
        // Why the service chose it.
        std::optional<QString> reason;

        bool operator==(const Question& other) const = default;
    };

    struct Progress {
        qint64 total = 0;
        qint64 strong = 0;
        qint64 good = 0;
        qint64 needsWork = 0;
        qint64 notPractised = 0;
        // A further count of the service's own; not shown.
        qint64 prepared = 0;

        bool operator==(const Progress& other) const = default;
    };

    struct Readiness {
        qint64 score = 0;
        // The name of the score's band.
        QString band;

        bool operator==(const Readiness& other) const = default;
    };

    // In the order the service lists them.
    QList<Question> questions;
    std::optional<Progress> progress;
    std::optional<Readiness> readiness;

    // Strict: "questions" (each with "text"), and in "progress" all six counts, and in
    // "readiness" "score" and "band", are required; "reason", "progress" and "readiness" may
    // be missing or null. Counts are whole numbers. Throws JsonError.
    static CoachPlan fromJson(const QJsonValue& value);

    bool operator==(const CoachPlan& other) const = default;
};
