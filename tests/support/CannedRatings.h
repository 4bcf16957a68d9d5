#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

// The fake service's ratings of suggested answers: per account, the last body posted to
// "/api/answer-feedback" for each rating id (lower case), until it is withdrawn.
class CannedRatings {
public:
    // The rating the service holds, or nothing.
    std::optional<QJsonObject> rating(const QString& email, const QString& id) const;
    // How many ratings the account holds.
    int count(const QString& email) const;

    void store(const QString& email, const QString& id, const QJsonObject& body);
    // False when there was nothing to withdraw.
    bool remove(const QString& email, const QString& id);

private:
    QHash<QString, QHash<QString, QJsonObject>> m_ratings;
};
