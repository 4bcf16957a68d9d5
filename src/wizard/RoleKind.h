#pragma once

#include "wizard/LibraryKind.h"

// The roles of the wizard's "Role" step: the library's active roles (an archived role is not
// listed), titled "<title> at <company>", the setup's roleId, and the role's fields (job
// title, company, the job ad). A role may be saved once its title is not blank (spaces and
// tabs); the company and the job ad may be empty.
class RoleKind final : public LibraryKind {
public:
    QString key() const override;
    Texts texts() const override;
    QList<LibraryItem> items(const LibraryStore& library) const override;
    Row row(const LibraryItem& item) const override;
    std::optional<QUuid> chosen(const SessionSetup& setup) const override;
    void choose(SessionSetup& setup, const QUuid& id) const override;
    LibraryItem make() const override;
    LibraryItem fromJson(const QJsonValue& value) const override;
    EditorFields* fields(const LibraryItem& item, EditorRequests& requests) const override;
    bool canSave(const LibraryItem& item) const override;
    QCoro::Task<LibraryItem> save(LibraryStore& library, std::optional<QUuid> id,
                                  LibraryItem item) const override;
    QCoro::Task<void> remove(LibraryStore& library, LibraryItem item) const override;
};
