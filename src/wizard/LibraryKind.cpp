/*
 * Hands out one shared instance of each kind, and finds an item's kind and id from the alternative
 * its variant holds.
 */
#include "wizard/LibraryKind.h"

#include "wizard/ResumeKind.h"
#include "wizard/RoleKind.h"

const LibraryKind& LibraryKind::roles() {
    static const RoleKind kind;
    return kind;
}

const LibraryKind& LibraryKind::resumes() {
    static const ResumeKind kind;
    return kind;
}

QList<const LibraryKind*> LibraryKind::all() {
    return {&roles(), &resumes()};
}

const LibraryKind& LibraryKind::of(const LibraryItem& item) {
    // Whatever is not a JobRole counts as a resume.
    return std::holds_alternative<JobRole>(item) ? roles() : resumes();
}

QUuid LibraryKind::id(const LibraryItem& item) {
    return std::visit([](const auto& value) { return value.id; }, item);
}
