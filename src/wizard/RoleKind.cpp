/*
 * Presents job roles through the general library interface of the wizard, converting between
 * LibraryItem and JobRole. The list comes from the active roles, the choice lives in the setup's
 * roleId, and saving and deleting are passed to the store as coroutines. An item passed in must
 * hold a JobRole, because std::get throws for any other alternative.
 */
#include "wizard/RoleKind.h"

#include "model/TextNormal.h"
#include "service/LibraryStore.h"
#include "wizard/RoleFields.h"

QString RoleKind::key() const {
    return QStringLiteral("role");
}

LibraryKind::Texts RoleKind::texts() const {
    return {QStringLiteral("Which role is this for?"),
            QStringLiteral("Answers are tailored to the job. Paste the job ad if you have it."),
            QStringLiteral("No roles yet."), QStringLiteral("Add role"),
            QStringLiteral("Choose a role to start this session.")};
}

QList<LibraryItem> RoleKind::items(const LibraryStore& library) const {
    QList<LibraryItem> items;
    for (const JobRole& role : library.activeRoles())
        items.append(role);
    return items;
}

LibraryKind::Row RoleKind::row(const LibraryItem& item) const {
    const JobRole& role = std::get<JobRole>(item);
    return {role.displayName(), role.description};
}

std::optional<QUuid> RoleKind::chosen(const SessionSetup& setup) const {
    return setup.roleId;
}

void RoleKind::choose(SessionSetup& setup, const QUuid& id) const {
    setup.roleId = id;
}

LibraryItem RoleKind::make() const {
    JobRole role;
    // Gives the unsaved role an id of its own; canSave still refuses it until a title is typed.
    role.id = QUuid::createUuid();
    return role;
}

LibraryItem RoleKind::fromJson(const QJsonValue& value) const {
    return JobRole::fromJson(value);
}

EditorFields* RoleKind::fields(const LibraryItem& item, EditorRequests&) const {
    // The requests go unused because this form starts none. The widget has no parent yet, so the
    // caller must take ownership.
    return new RoleFields(std::get<JobRole>(item));
}

bool RoleKind::canSave(const LibraryItem& item) const {
    return !trimSpaces(std::get<JobRole>(item).title).isEmpty();
}

QCoro::Task<LibraryItem> RoleKind::save(LibraryStore& library, std::optional<QUuid> id,
                                        LibraryItem item) const {
    // Sent as typed, untrimmed; the link to a resume and the archived flag are not the
    // editor's to change.
    const JobRole role = std::get<JobRole>(item);
    // The id argument, not role.id, is what the store receives, and the company comes before the
    // title.
    LibraryItem saved = co_await library.saveRole(id, role.company, role.title, role.description);
    co_return saved;
}

QCoro::Task<void> RoleKind::remove(LibraryStore& library, LibraryItem item) const {
    // The reference from std::get points into the by-value parameter, which lives as long as the
    // coroutine.
    co_await library.deleteRole(std::get<JobRole>(item));
}
