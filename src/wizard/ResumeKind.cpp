/*
 * Presents resumes through the general library interface of the wizard, converting between
 * LibraryItem and Resume. An item comes from items, make or fromJson, is edited in the widget from
 * fields, and goes back to the store through save once canSave accepts it. An item passed in must
 * hold a Resume, because std::get throws for any other alternative.
 */
#include "wizard/ResumeKind.h"

#include "model/TextNormal.h"
#include "service/LibraryStore.h"
#include "wizard/ResumeFields.h"

QString ResumeKind::key() const {
    return QStringLiteral("resume");
}

LibraryKind::Texts ResumeKind::texts() const {
    return {QStringLiteral("Which resume?"),
            QStringLiteral("Answers only use experience from it. Add stories too: the situation, what you "
                           "did, and the result."),
            QStringLiteral("No resumes yet."), QStringLiteral("Add resume"),
            QStringLiteral("Choose a resume to start this session.")};
}

QList<LibraryItem> ResumeKind::items(const LibraryStore& library) const {
    QList<LibraryItem> items;
    for (const Resume& resume : library.resumes())
        items.append(resume);
    return items;
}

LibraryKind::Row ResumeKind::row(const LibraryItem& item) const {
    const Resume& resume = std::get<Resume>(item);
    return {resume.name, resume.content};
}

std::optional<QUuid> ResumeKind::chosen(const SessionSetup& setup) const {
    return setup.resumeId;
}

void ResumeKind::choose(SessionSetup& setup, const QUuid& id) const {
    setup.resumeId = id;
}

LibraryItem ResumeKind::make() const {
    // The id is made locally, so an unsaved resume already has one. With both texts empty, canSave
    // refuses it at first.
    return Resume{QUuid::createUuid(), QString(), QString()};
}

LibraryItem ResumeKind::fromJson(const QJsonValue& value) const {
    return Resume::fromJson(value);
}

EditorFields* ResumeKind::fields(const LibraryItem& item, EditorRequests& requests) const {
    // Created without a parent, so the caller has to take ownership.
    return new ResumeFields(std::get<Resume>(item), requests);
}

bool ResumeKind::canSave(const LibraryItem& item) const {
    const Resume& resume = std::get<Resume>(item);
    // Trimming serves this test only; save sends both texts as typed.
    return !trimSpaces(resume.name).isEmpty() && !resume.content.trimmed().isEmpty();
}

QCoro::Task<LibraryItem> ResumeKind::save(LibraryStore& library, std::optional<QUuid> id,
                                          LibraryItem item) const {
    const Resume resume = std::get<Resume>(item);
    // The item was taken by value, so it survives the suspension, while the library is a reference
    // and must outlive the task.
    LibraryItem saved = co_await library.saveResume(id, resume.name, resume.content);
    co_return saved;
}

QCoro::Task<void> ResumeKind::remove(LibraryStore& library, LibraryItem item) const {
    co_await library.deleteResume(std::get<Resume>(item));
}
