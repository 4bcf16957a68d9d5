#pragma once

#include "wizard/LibraryKind.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <optional>

class EditorRequests;
class WizardSetup;

// The library editors (a role's, a resume's) left open when the user moved to another step,
// with their unsaved edits, so that coming back finds them as they were: an edit is kept until
// it is saved or the user discards it. They live as long as the wizard's setup, and go into
// the wizard's draft, so that closing the sheet by its close box keeps them too. One editor is
// kept per kind.
//
// A kept editor's requests (Save, Delete, Import) live here, not in the editor's view: a save
// that ends while its step is away still counts, so coming back never finds a saved item
// offered as new again.
class OpenEditors : public QObject {
    Q_OBJECT
public:
    struct Open {
        LibraryItem item;
        bool isNew = false;
        bool operator==(const Open& other) const = default;
    };

    // The open editors of the wizard that edits this setup.
    static OpenEditors& of(WizardSetup& setup);

    std::optional<Open> open(const LibraryKind& kind) const;
    // An editor opened on item, or its edits changed.
    void keep(const LibraryItem& item, bool isNew);
    // The editor closed (Cancel, Delete, or a save it showed): forgets it, and its requests,
    // so that whatever they still run changes nothing.
    void close(const LibraryKind& kind);
    // The requests of the kind's kept editor; made on first use.
    EditorRequests* requests(const LibraryKind& kind);

    // A request of the kept editor ended: sent was saved as saved, or deleted (saved empty).
    // A saved item becomes the setup's choice. The kept editor closes when it still holds
    // what was sent (or its item was deleted); an editor edited further after pressing Save
    // stays, with the saved id, as an existing item. Returns whether the editor closes, and
    // tells the step (whichever editor view shows the kept editor now) with settled.
    bool settle(const LibraryItem& sent, const std::optional<LibraryItem>& saved);

    // The kept editors, for the draft; an empty object when none is kept.
    QJsonObject toJson() const;
    // Keeps the editors of a draft; what does not read is left out.
    void restore(const QJsonObject& json);

Q_SIGNALS:
    // A request of the kind's kept editor ended: closes tells whether the editor closes;
    // saved is the saved item's id (empty after a delete).
    void settled(const LibraryKind* kind, const std::optional<QUuid>& saved, bool closes);

private:
    struct Slot {
        std::optional<Open> open;
        QPointer<EditorRequests> requests;
    };

    explicit OpenEditors(WizardSetup& setup);

    void closeIn(Slot& slot);

    WizardSetup& m_setup;
    // By the kind's key.
    QHash<QString, Slot> m_slots;
};
