#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

// A resume of the user's library on the service: its name and its text (with the user's
// stories).
struct Resume {
    QUuid id;
    QString name;
    QString content;

    // "id", "name" and "content".
    QJsonObject toJson() const;
    // Strict: all three keys are required; the id may be in either letter case. Texts come
    // back in NFC. Throws JsonError.
    static Resume fromJson(const QJsonValue& value);

    bool operator==(const Resume& other) const = default;
};

size_t qHash(const Resume& resume, size_t seed = 0) noexcept;
