#include "wizard/OpenEditors.h"

#include "model/Error.h"
#include "wizard/EditorRequests.h"
#include "wizard/WizardSetup.h"

namespace {
const QString kKeptItemKey = QStringLiteral("item");
const QString kKeptIsNewKey = QStringLiteral("isNew");
const QString kKeptRoleKey = QStringLiteral("role");
const QString kKeptResumeKey = QStringLiteral("resume");

template <typename T> QJsonObject openEditorJson(const std::optional<OpenEditors::Open<T>>& open) {
    if (!open)
        return {};
    return QJsonObject{{kKeptItemKey, open->item.toJson()}, {kKeptIsNewKey, open->isNew}};
}

template <typename T> std::optional<OpenEditors::Open<T>> openEditorFromJson(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    if (!object.contains(kKeptItemKey))
        return std::nullopt;
    try {
        return OpenEditors::Open<T>{T::fromJson(object.value(kKeptItemKey)),
                                    object.value(kKeptIsNewKey).toBool()};
    } catch (const JsonError&) {
        return std::nullopt;
    }
}
} // namespace

OpenEditors::OpenEditors(WizardSetup& setup)
    : QObject(&setup)
    , m_setup(setup) {}

OpenEditors& OpenEditors::of(WizardSetup& setup) {
    if (auto* open = setup.findChild<OpenEditors*>(QString(), Qt::FindDirectChildrenOnly))
        return *open;
    return *new OpenEditors(setup);
}

template <typename T> void OpenEditors::keepIn(Slot<T>& slot, const T& item, bool isNew) {
    // Another item's editor has requests of its own.
    if (slot.open && slot.open->item.id != item.id)
        closeIn(slot);
    slot.open = Open<T>{item, isNew};
}

template <typename T> void OpenEditors::closeIn(Slot<T>& slot) {
    // Later: the requests may be ending in this very call.
    if (slot.requests)
        slot.requests->deleteLater();
    slot.requests = nullptr;
    slot.open.reset();
}

template <typename T> EditorRequests* OpenEditors::requestsOf(Slot<T>& slot) {
    if (!slot.requests)
        slot.requests = new EditorRequests(this);
    return slot.requests;
}

template <typename T>
bool OpenEditors::settleIn(Slot<T>& slot, const T& sent, const std::optional<T>& saved,
                           std::optional<QUuid>& chosen) {
    if (!slot.open)
        return true;
    if (saved)
        chosen = saved->id;
    if (!saved || slot.open->item == sent) {
        closeIn(slot);
        return true;
    }
    slot.open->item.id = saved->id;
    slot.open->isNew = false;
    return false;
}

void OpenEditors::keep(const JobRole& item, bool isNew) {
    keepIn(m_role, item, isNew);
}

void OpenEditors::keep(const Resume& item, bool isNew) {
    keepIn(m_resume, item, isNew);
}

void OpenEditors::closeRole() {
    closeIn(m_role);
}

void OpenEditors::closeResume() {
    closeIn(m_resume);
}

EditorRequests* OpenEditors::roleRequests() {
    return requestsOf(m_role);
}

EditorRequests* OpenEditors::resumeRequests() {
    return requestsOf(m_resume);
}

bool OpenEditors::settle(const JobRole& sent, const std::optional<JobRole>& saved) {
    std::optional<QUuid> chosen;
    const bool closes = settleIn(m_role, sent, saved, chosen);
    if (chosen)
        m_setup.edit([id = *chosen](SessionSetup& s) { s.roleId = id; });
    Q_EMIT roleSettled(saved, closes);
    return closes;
}

bool OpenEditors::settle(const Resume& sent, const std::optional<Resume>& saved) {
    std::optional<QUuid> chosen;
    const bool closes = settleIn(m_resume, sent, saved, chosen);
    if (chosen)
        m_setup.edit([id = *chosen](SessionSetup& s) { s.resumeId = id; });
    Q_EMIT resumeSettled(saved, closes);
    return closes;
}

QJsonObject OpenEditors::toJson() const {
    QJsonObject json;
    if (m_role.open)
        json.insert(kKeptRoleKey, openEditorJson(m_role.open));
    if (m_resume.open)
        json.insert(kKeptResumeKey, openEditorJson(m_resume.open));
    return json;
}

void OpenEditors::restore(const QJsonObject& json) {
    if (const auto role = openEditorFromJson<JobRole>(json.value(kKeptRoleKey)))
        keep(role->item, role->isNew);
    if (const auto resume = openEditorFromJson<Resume>(json.value(kKeptResumeKey)))
        keep(resume->item, resume->isNew);
}
