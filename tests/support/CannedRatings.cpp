// The fake service's answer ratings: POST "/api/answer-feedback" keeps a rating per account
// and id, DELETE "/api/answer-feedback/<id>" withdraws it.

#include "CannedRatings.h"

#include "CannedReplies.h"
#include "FakeService.h"

#include <QUuid>

// Lowers e-mail and id just as store does, so the caller's case does not matter. constFind, unlike
// the [] operator, adds no entry for an unknown account.
std::optional<QJsonObject> CannedRatings::rating(const QString& email, const QString& id) const {
    const auto account = m_ratings.constFind(email.toLower());
    if (account == m_ratings.cend())
        return std::nullopt;
    const auto found = account->constFind(id.toLower());
    if (found == account->cend())
        return std::nullopt;
    return *found;
}

// For an unknown account value returns an empty hash, which gives 0.
int CannedRatings::count(const QString& email) const {
    return int(m_ratings.value(email.toLower()).size());
}

// The [] operator creates the account's hash on its first rating. Storing an id again replaces the
// body: a 1 followed by a -1 for the same id leaves the count at 1.
void CannedRatings::store(const QString& email, const QString& id, const QJsonObject& body) {
    m_ratings[email.toLower()].insert(id.toLower(), body);
}

// For an unknown account the [] operator adds an empty hash; count still gives 0 for it, and the
// result is false.
bool CannedRatings::remove(const QString& email, const QString& id) {
    return m_ratings[email.toLower()].remove(id.toLower()) > 0;
}

namespace {

FakeReply refusal(int status, const QString& text) {
    QJsonObject body;
    body.insert(QStringLiteral("error"), text);
    return FakeReply::json(status, body);
}

// A value that is no string reads as an empty text and fails the length test, which also shuts out
// the 38-character form in braces.
bool isLowerUuid(const QJsonValue& value) {
    const QString text = value.toString();
    return text.size() == 36 && text == text.toLower() && !QUuid::fromString(text).isNull();
}

// What the service accepts: an id, the question and answer rated, 1 or -1, a reason and,
// optionally, the role.
bool isRating(const QJsonObject& body) {
    // Only the JSON numbers 1 and -1 pass; the string "1", 0 and 0.5 do not.
    const QJsonValue rating = body.value(QStringLiteral("rating"));
    const bool ratingOk = rating.isDouble() && (rating.toDouble() == 1.0 || rating.toDouble() == -1.0);
    // Leaving the key out is fine, but an explicit null is not undefined and makes the body fail.
    const QJsonValue roleId = body.value(QStringLiteral("roleId"));
    return isLowerUuid(body.value(QStringLiteral("id"))) &&
           body.value(QStringLiteral("question")).isString() &&
           body.value(QStringLiteral("answer")).isString() &&
           body.value(QStringLiteral("reason")).isString() && ratingOk &&
           (roleId.isUndefined() || isLowerUuid(roleId));
}

} // namespace

namespace CannedReplies {

std::shared_ptr<CannedRatings> answerFeedback(FakeService& service) {
    auto ratings = std::make_shared<CannedRatings>();
    api(service, "POST", QStringLiteral("/api/answer-feedback"),
        [ratings](const FakeRequest& request, const QString& email) {
            const QJsonObject body = request.json();
            if (!isRating(body))
                return refusal(400, QStringLiteral("That is not a rating."));
            const QString id = body.value(QStringLiteral("id")).toString();
            // The whole body is kept, with any further keys it carries, so that rating returns
            // just what was posted.
            ratings->store(email, id, body);
            QJsonObject reply;
            reply.insert(QStringLiteral("ok"), true);
            reply.insert(QStringLiteral("id"), id);
            return FakeReply::json(200, reply);
        });
    api(service, "DELETE", QStringLiteral("/api/answer-feedback/*"),
        [ratings](const FakeRequest& request, const QString& email) {
            // The id is taken as it stands, without a format check: one that isn't stored simply
            // gets the 404, as does a second withdrawal. Upper case is fine, since remove lowers
            // it.
            const QString id = request.path.mid(QStringLiteral("/api/answer-feedback/").size());
            if (!ratings->remove(email, id))
                return refusal(404, QStringLiteral("Not found"));
            QJsonObject reply;
            reply.insert(QStringLiteral("ok"), true);
            return FakeReply::json(200, reply);
        });
    return ratings;
}

} // namespace CannedReplies
