/*
 * Converts a resume to and from its JSON object and hashes it over the same three fields that
 * equality compares, so equal resumes hash alike.
 */
#include "service/Resume.h"

#include "model/JsonFields.h"
#include "model/ValueText.h"

#include <QHashFunctions>

QJsonObject Resume::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("id"), uuidUpper(id));
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("content"), content);
    return object;
}

Resume Resume::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonFields::object(value, "A resume");
    Resume resume;
    // The first field that does not fit throws, so no half-filled resume is returned.
    resume.id = JsonFields::uuid(object, "id");
    resume.name = JsonFields::text(object, "name");
    resume.content = JsonFields::text(object, "content");
    return resume;
}

size_t qHash(const Resume& resume, size_t seed) noexcept {
    return qHashMulti(seed, resume.id, resume.name, resume.content);
}
