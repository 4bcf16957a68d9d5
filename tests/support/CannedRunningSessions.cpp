// The fake service's side of a running session: registering a live session or mock
// interview, warming up the answers for a setup, and suggesting a follow-up question.

#include "CannedReplies.h"
#include "FakeService.h"

#include <QJsonObject>
#include <QUuid>

namespace {

FakeReply badRequest(const QString& text) {
    QJsonObject refusal;
    refusal.insert(QStringLiteral("error"), text);
    return FakeReply::json(400, refusal);
}

FakeReply ok() {
    QJsonObject reply;
    reply.insert(QStringLiteral("ok"), true);
    return FakeReply::json(200, reply);
}

// The length check narrows what QUuid::fromString() accepts: an id in braces parses but has 38
// characters, so only the 36-character form with dashes passes. The null UUID (all zeros) is
// refused as well.
bool isUuidText(const QJsonValue& value) {
    return value.isString() && !QUuid::fromString(value.toString()).isNull() && value.toString().size() == 36;
}

// {"sessionId": id, optional "roleId": id}.
FakeReply registration(const FakeRequest& request) {
    const QJsonObject body = request.json();
    // A missing key yields an undefined value, which is not a string, so a missing id and one of
    // the wrong type get the same 400.
    if (!isUuidText(body.value(QStringLiteral("sessionId"))))
        return badRequest(QStringLiteral("sessionId is required."));
    // An explicit null counts as present and is refused; a client without a role has to leave the
    // key out.
    if (body.contains(QStringLiteral("roleId")) && !isUuidText(body.value(QStringLiteral("roleId"))))
        return badRequest(QStringLiteral("roleId is not an id."));
    return ok();
}

} // namespace

namespace CannedReplies {

QString cannedFollowUp() {
    return QStringLiteral("What would you do differently if you faced that again?");
}

// Both start routes share registration(), which keeps nothing, so the same session id can be
// registered repeatedly and gets 200 each time.
void runningSessions(FakeService& service) {
    api(service, "POST", QStringLiteral("/api/live/start"),
        [](const FakeRequest& request, const QString&) { return registration(request); });
    api(service, "POST", QStringLiteral("/api/mocks/start"),
        [](const FakeRequest& request, const QString&) { return registration(request); });

    api(service, "POST", QStringLiteral("/api/answer/warm"), [](const FakeRequest& request, const QString&) {
        // An empty object is enough, since the contents of the setup are not looked at.
        if (!request.json().value(QStringLiteral("setup")).isObject())
            return badRequest(QStringLiteral("setup is required."));
        return ok();
    });

    // A follow-up for an answer of 15 words or more; null for a shorter one.
    api(service, "POST", QStringLiteral("/api/follow-up"), [](const FakeRequest& request, const QString&) {
        const QJsonObject body = request.json();
        // toString() turns a missing or non-string value into an empty text: for the question that
        // means 400, for the answer it means zero words and a null follow-up.
        const QString question = body.value(QStringLiteral("question")).toString();
        const QString answer = body.value(QStringLiteral("answer")).toString();
        if (question.trimmed().isEmpty())
            return badRequest(QStringLiteral("question is required."));
        QJsonObject reply;
        // Only spaces separate words, and runs of them count once: "one  two\nthree" has two words
        // here.
        if (answer.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 15)
            reply.insert(QStringLiteral("followUp"), cannedFollowUp());
        else
            reply.insert(QStringLiteral("followUp"), QJsonValue::Null);
        return FakeReply::json(200, reply);
    });
}

} // namespace CannedReplies
