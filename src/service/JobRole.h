#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

// A role the user prepares for: the company, the job title and the job ad, optionally the
// resume linked to it and whether it is archived.
struct JobRole {
    QUuid id;
    QString company;
    QString title;
    // The job ad.
    QString description;
    std::optional<QUuid> resumeId;
    std::optional<bool> archived;

    // The role's label: "<title> at <company>", the one of them that is not blank, or
    // "Untitled role". Only spaces and tabs count as blank, so a title that is a line break
    // is shown.
    QString displayName() const;

    // "id", "company", "title", "description", and "resume_id" and "archived" when present.
    QJsonObject toJson() const;
    // Strict: the four texts are required; "resume_id" and "archived" may be missing or
    // null. Ids in either letter case. Texts come back in NFC. Throws JsonError.
    static JobRole fromJson(const QJsonValue& value);

    bool operator==(const JobRole& other) const = default;
};

size_t qHash(const JobRole& role, size_t seed = 0) noexcept;
