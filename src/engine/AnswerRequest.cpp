/*
 * Builds the JSON body of an answer request, trimming the transcript and the used answers to their
 * newest entries while keeping their order.
 */
#include "engine/AnswerRequest.h"

#include <QJsonArray>

QJsonObject AnswerRequest::body() const {
    QJsonArray turns;
    // With 45 turns the loop starts at index 5 and sends 40; with fewer than 40, qMax keeps the
    // start at 0.
    for (qsizetype i = qMax<qsizetype>(0, history.size() - maxHistory); i < history.size(); ++i) {
        QJsonObject turn;
        turn.insert(QStringLiteral("speaker"), rawValue(history.at(i).speaker));
        turn.insert(QStringLiteral("text"), history.at(i).text);
        turns.append(turn);
    }
    QJsonArray pairs;
    // Trimming drops the oldest pairs, so the last one, which different refers to, is kept.
    for (qsizetype i = qMax<qsizetype>(0, used.size() - maxUsed); i < used.size(); ++i) {
        QJsonObject pair;
        pair.insert(QStringLiteral("question"), used.at(i).question);
        pair.insert(QStringLiteral("answer"), used.at(i).answer);
        pairs.append(pair);
    }
    QJsonObject object;
    object.insert(QStringLiteral("question"), question);
    object.insert(QStringLiteral("history"), turns);
    object.insert(QStringLiteral("setup"), setup.payload());
    object.insert(QStringLiteral("used"), pairs);
    object.insert(QStringLiteral("different"), different);
    object.insert(QStringLiteral("followUp"), followUp);
    return object;
}
