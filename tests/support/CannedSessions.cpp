// The fake service's saved sessions: "/api/sessions" keeps every upload per account, lists
// their ids and deletes them.

#include "CannedReplies.h"
#include "FakeService.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

namespace CannedReplies {

// The three handlers share one store through the captured pointer, which keeps it alive after this
// function returns. Each call starts with an empty store.
void sessions(FakeService& service) {
    // e-mail -> lower-case session id -> the uploaded body; an upload with a known id replaces it.
    auto uploads = std::make_shared<QHash<QString, QHash<QString, QJsonObject>>>();
    api(service, "POST", QStringLiteral("/api/sessions"),
        [uploads](const FakeRequest& request, const QString& email) {
            const QJsonObject body = request.json();
            const QString id = body.value(QStringLiteral("id")).toString();
            // Only presence and type are checked: an empty title, empty arrays or a time that does
            // not parse still count as complete.
            const bool complete = body.value(QStringLiteral("startedAt")).isString() &&
                                  body.value(QStringLiteral("endedAt")).isString() &&
                                  body.value(QStringLiteral("turns")).isArray() &&
                                  body.value(QStringLiteral("answers")).isArray() &&
                                  body.value(QStringLiteral("title")).isString();
            // The length check refuses ids in braces, which QUuid would parse, so that one session
            // cannot be stored under two spellings of its id.
            if (id.size() != 36 || QUuid::fromString(id).isNull() || !complete) {
                QJsonObject refusal;
                refusal.insert(QStringLiteral("error"), QStringLiteral("That is not a session."));
                return FakeReply::json(400, refusal);
            }
            (*uploads)[email.toLower()].insert(id.toLower(), body);
            QJsonObject reply;
            reply.insert(QStringLiteral("ok"), true);
            // The reply gives the id as the store's key has it, while the stored body keeps the
            // spelling the client sent.
            reply.insert(QStringLiteral("id"), id.toLower());
            return FakeReply::json(200, reply);
        });

    // "?fields=id": {"ids": [lower-case ids]}; otherwise {"items": [the uploaded sessions]}.
    api(service, "GET", QStringLiteral("/api/sessions"),
        [uploads](const FakeRequest& request, const QString& email) {
            // value() copies the account's sessions and adds no entry for an unknown account,
            // which simply gets an empty list.
            const QHash<QString, QJsonObject> mine = uploads->value(email.toLower());
            QJsonArray list;
            const bool idsOnly = request.queryValue(QStringLiteral("fields")) == QLatin1String("id");
            // QHash has no defined order, so the order of the list must not be relied on.
            for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
                if (idsOnly)
                    list.append(it.key());
                else
                    list.append(it.value());
            }
            QJsonObject reply;
            reply.insert(idsOnly ? QStringLiteral("ids") : QStringLiteral("items"), list);
            return FakeReply::json(200, reply);
        });

    api(service, "DELETE", QStringLiteral("/api/sessions/*"),
        [uploads](const FakeRequest& request, const QString& email) {
            // Lower-cased like the keys on upload, so an id sent in capitals finds its session.
            const QString id = request.path.mid(QStringLiteral("/api/sessions/").size()).toLower();
            // remove() reports whether the id was there, so a second delete of the same session
            // gets 404. Another account's session is also "Not found", because only the caller's
            // own map is searched.
            if (!(*uploads)[email.toLower()].remove(id)) {
                QJsonObject refusal;
                refusal.insert(QStringLiteral("error"), QStringLiteral("Not found"));
                return FakeReply::json(404, refusal);
            }
            QJsonObject reply;
            reply.insert(QStringLiteral("ok"), true);
            return FakeReply::json(200, reply);
        });
}

} // namespace CannedReplies
