#pragma once

#include "wizard/LibraryKind.h"

// The resumes of the wizard's "Resume" step: every resume of the library, titled with its
// name as stored, the setup's resumeId, and the resume's fields (its name, its text and the
// file import). A resume may be saved once neither its name (spaces and tabs) nor its text
// (any white space) is blank.
class ResumeKind final : public LibraryKind {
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
