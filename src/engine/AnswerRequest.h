#pragma once

#include "model/SessionSetup.h"
#include "model/Speaker.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// What to answer: the question, the transcript so far, how the answer should look, and the
// answers already given that the new one should not repeat.
struct AnswerRequest {
    struct Turn {
        Speaker speaker = Speaker::them;
        QString text;
    };
    struct UsedPair {
        QString question;
        QString answer;
    };

    // The service reads at most this many of the latest turns and used pairs.
    static constexpr int maxHistory = 40;
    static constexpr int maxUsed = 12;

    QString question;
    // Oldest first.
    QList<Turn> history;
    SessionSetup setup;
    // In the order they were given; with different set, the last pair is the answer to replace.
    QList<UsedPair> used;
    // The user asked for a different example than the last used answer.
    bool different = false;
    // A follow-up question of a mock interview.
    bool followUp = false;

    // The body of "api/answer": always all six keys, the last 40 turns and the last 12 pairs.
    QJsonObject body() const;
};
