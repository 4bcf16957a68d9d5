/*
 * Turns a finished session into the JSON body of its upload. sessionUploadBody copies turns and
 * answers in their stored order, as the arrays carry no index of their own, and hands each answer
 * to answerDictionary. What the session does not have is left out of the object instead of being
 * sent as null.
 */
#include "service/SessionUpload.h"

#include "model/ValueText.h"

#include <QJsonArray>

QJsonObject answerDictionary(const SavedSession::Answer& answer) {
    QJsonObject object;
    object.insert(QStringLiteral("question"), answer.question);
    object.insert(QStringLiteral("text"), answer.text);
    object.insert(QStringLiteral("at"), dateTimeText(answer.at));
    // Each optional is tested for presence, not for its value, so a waitMs of 0 is still sent
    // while an unset one leaves no key.
    if (answer.askedAt)
        object.insert(QStringLiteral("askedAt"), dateTimeText(*answer.askedAt));
    if (answer.trigger)
        object.insert(QStringLiteral("trigger"), *answer.trigger);
    if (answer.firstWordMs)
        object.insert(QStringLiteral("firstWordMs"), *answer.firstWordMs);
    if (answer.waitMs)
        object.insert(QStringLiteral("waitMs"), *answer.waitMs);
    return object;
}

QJsonObject sessionUploadBody(const SavedSession& session) {
    QJsonArray turns;
    for (const SavedSession::Turn& turn : session.turns) {
        QJsonObject object;
        object.insert(QStringLiteral("speaker"), turn.speaker);
        object.insert(QStringLiteral("text"), turn.text);
        object.insert(QStringLiteral("at"), dateTimeText(turn.at));
        turns.append(object);
    }
    QJsonArray answers;
    for (const SavedSession::Answer& answer : session.answers)
        answers.append(answerDictionary(answer));

    QJsonObject body;
    body.insert(QStringLiteral("id"), uuidLower(session.id));
    body.insert(QStringLiteral("startedAt"), dateTimeText(session.startedAt));
    body.insert(QStringLiteral("endedAt"), dateTimeText(session.endedAt));
    body.insert(QStringLiteral("turns"), turns);
    body.insert(QStringLiteral("answers"), answers);
    // The setup is tested first because the title is read through it. A missing setup and an empty
    // role title both give "Interview", so the title key is present either way.
    const bool titled = session.setup && !session.setup->roleTitle.isEmpty();
    body.insert(QStringLiteral("title"), titled ? session.setup->roleTitle : QStringLiteral("Interview"));
    if (session.setup)
        body.insert(QStringLiteral("setup"), session.setup->payload());
    // The debrief's own writer; it has no value it could fail to write.
    if (session.feedback)
        body.insert(QStringLiteral("feedback"), session.feedback->toJson());
    return body;
}
