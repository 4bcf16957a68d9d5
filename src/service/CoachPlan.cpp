/*
 * Decodes a practice plan in one pass. A required field that is missing or does not fit throws and
 * ends the decoding, so a caller gets a complete plan or none. Only the number of questions is
 * forgiving: a list that is too long is shortened.
 */
#include "service/CoachPlan.h"

#include "model/Error.h"
#include "model/JsonFields.h"
#include "model/SessionSetup.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
// Makes the optional reader strict: a missing count throws instead of passing as 0, which the
// caller could not tell from a real count of none.
qint64 count(const QJsonObject& object, const char* key) {
    const auto number = JsonFields::optionalWholeNumber(object, key);
    if (!number)
        throw JsonError(QStringLiteral("\"%1\" is missing.").arg(QLatin1String(key)));
    return *number;
}
} // namespace

CoachPlan CoachPlan::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonFields::object(value, "The practice plan");
    CoachPlan plan;
    for (const QJsonValue& element : JsonFields::array(object, "questions")) {
        const QJsonObject item = JsonFields::object(element, "A planned question");
        Question question;
        // A question no interview asks would freeze the list that shows it.
        question.text = SessionSetup::capQuestion(JsonFields::text(item, "text"));
        question.reason = JsonFields::optionalText(item, "reason");
        // Questions past the maximum are dropped only after they were decoded, so a malformed one
        // beyond the limit still fails the plan.
        if (plan.questions.size() < SessionSetup::maximumQuestions)
            plan.questions.append(question);
    }
    if (JsonFields::isPresent(object, "progress")) {
        const QJsonObject item = JsonFields::object(object.value(QLatin1String("progress")), "\"progress\"");
        Progress progress;
        progress.total = count(item, "total");
        progress.strong = count(item, "strong");
        progress.good = count(item, "good");
        progress.needsWork = count(item, "needsWork");
        progress.notPractised = count(item, "notPractised");
        progress.prepared = count(item, "prepared");
        plan.progress = progress;
    }
    // Left unset when absent, which stays distinct from a score of 0.
    if (JsonFields::isPresent(object, "readiness")) {
        const QJsonObject item =
            JsonFields::object(object.value(QLatin1String("readiness")), "\"readiness\"");
        Readiness readiness;
        readiness.score = count(item, "score");
        readiness.band = JsonFields::text(item, "band");
        plan.readiness = readiness;
    }
    return plan;
}
