/*
 * Builds a role's label, converts roles to and from the service's JSON, and hashes them. The JSON
 * and the hash both keep an unset optional apart from one that holds a plain value.
 */
#include "service/JobRole.h"

#include "model/JsonFields.h"
#include "model/TextNormal.h"
#include "model/ValueText.h"

#include <QHashFunctions>

QString JobRole::displayName() const {
    // The trimmed copies serve the label only; the stored texts keep their spaces. A title
    // "Engineer" with a company of two spaces gives "Engineer".
    const QString shownTitle = trimSpaces(title);
    const QString shownCompany = trimSpaces(company);
    if (!shownTitle.isEmpty() && !shownCompany.isEmpty())
        return shownTitle + QStringLiteral(" at ") + shownCompany;
    if (!shownTitle.isEmpty())
        return shownTitle;
    if (!shownCompany.isEmpty())
        return shownCompany;
    return QStringLiteral("Untitled role");
}

QJsonObject JobRole::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("id"), uuidUpper(id));
    object.insert(QStringLiteral("company"), company);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("description"), description);
    // An unset optional leaves its key out, and fromJson reads a missing key back as unset.
    if (resumeId)
        object.insert(QStringLiteral("resume_id"), uuidUpper(*resumeId));
    if (archived)
        object.insert(QStringLiteral("archived"), *archived);
    return object;
}

JobRole JobRole::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonFields::object(value, "A role");
    JobRole role;
    role.id = JsonFields::uuid(object, "id");
    role.company = JsonFields::text(object, "company");
    role.title = JsonFields::text(object, "title");
    role.description = JsonFields::text(object, "description");
    role.resumeId = JsonFields::optionalUuid(object, "resume_id");
    role.archived = JsonFields::optionalBool(object, "archived");
    return role;
}

size_t qHash(const JobRole& role, size_t seed) noexcept {
    // operator== tells an unset resumeId from a null one, and an unset archived from false; the
    // has_value() flags give the hash the same distinction.
    return qHashMulti(seed, role.id, role.company, role.title, role.description,
                      role.resumeId.value_or(QUuid()), role.resumeId.has_value(),
                      role.archived.value_or(false), role.archived.has_value());
}
