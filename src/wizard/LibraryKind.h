#pragma once

#include "model/SessionSetup.h"
#include "service/JobRole.h"
#include "service/Resume.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

class EditorFields;
class EditorRequests;
class LibraryStore;

// An item of the user's library that the wizard lists and edits: a role or a resume.
using LibraryItem = std::variant<JobRole, Resume>;

// What sets one kind of library item apart in the wizard: the texts of its step, the items it
// lists, the setup's field that holds the choice, its editor's own fields, and the service's
// calls that save and delete it. Everything else (the step's list and editor, the editor's
// buttons and requests, the editors kept across steps) is LibraryStep's, LibraryEditor's and
// OpenEditors', the same for every kind.
//
// A kind holds no state: roles() and resumes() are the two, alive as long as the program.
class LibraryKind {
public:
    struct Texts {
        QString title;
        QString detail;
        // Under the list of an empty library.
        QString empty;
        // The button that adds an item.
        QString add;
        // Above the list while Start waits for the choice this step makes.
        QString missing;
    };
    // A row of the step's list.
    struct Row {
        QString title;
        QString detail;
    };

    static const LibraryKind& roles();
    static const LibraryKind& resumes();
    static QList<const LibraryKind*> all();
    // The kind of an item.
    static const LibraryKind& of(const LibraryItem& item);
    static QUuid id(const LibraryItem& item);

    virtual ~LibraryKind() = default;

    // Its name in the draft of the open editors ("role", "resume").
    virtual QString key() const = 0;
    virtual Texts texts() const = 0;

    // The items the step lists, in the library's order.
    virtual QList<LibraryItem> items(const LibraryStore& library) const = 0;
    virtual Row row(const LibraryItem& item) const = 0;
    // The setup's choice of this kind.
    virtual std::optional<QUuid> chosen(const SessionSetup& setup) const = 0;
    virtual void choose(SessionSetup& setup, const QUuid& id) const = 0;
    // A new item, with a fresh id.
    virtual LibraryItem make() const = 0;
    // An item of a kept draft; throws JsonError.
    virtual LibraryItem fromJson(const QJsonValue& value) const = 0;

    // The editor's own fields, editing a copy of item. requests: the editor's, for fields
    // that start a request of their own (the resume's file import).
    virtual EditorFields* fields(const LibraryItem& item, EditorRequests& requests) const = 0;
    // "Save" may be pressed.
    virtual bool canSave(const LibraryItem& item) const = 0;
    // Saves the item as typed (id none: the service creates it); returns it as stored.
    virtual QCoro::Task<LibraryItem> save(LibraryStore& library, std::optional<QUuid> id,
                                          LibraryItem item) const = 0;
    virtual QCoro::Task<void> remove(LibraryStore& library, LibraryItem item) const = 0;
};
