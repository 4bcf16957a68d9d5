#pragma once

#include "service/JobRole.h"
#include "service/Resume.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <optional>

class EditorRequests;
class WizardSetup;

// The role and resume editors left open when the user moved to another step, with their
// unsaved edits, so that coming back finds them as they were: an edit is kept until it is
// saved or the user discards it. They live as long as the wizard's setup, and go into the
// wizard's draft, so that closing the sheet by its close box keeps them too.
//
// A kept editor's requests (Save, Delete, Import) live here, not in the editor's view: a save
// that ends while its step is away still counts, so coming back never finds a saved item
// offered as new again.
class OpenEditors : public QObject {
    Q_OBJECT
public:
    template <typename T> struct Open {
        T item;
        bool isNew = false;
        bool operator==(const Open& other) const = default;
    };

    // The open editors of the wizard that edits this setup.
    static OpenEditors& of(WizardSetup& setup);

    std::optional<Open<JobRole>> role() const { return m_role.open; }
    std::optional<Open<Resume>> resume() const { return m_resume.open; }

    // An editor opened on item, or its edits changed.
    void keep(const JobRole& item, bool isNew);
    void keep(const Resume& item, bool isNew);
    // The editor closed (Cancel, Delete, or a save it showed): forgets it, and its requests,
    // so that whatever they still run changes nothing.
    void closeRole();
    void closeResume();

    // The requests of the kept editor; made on first use.
    EditorRequests* roleRequests();
    EditorRequests* resumeRequests();

    // A request of the kept editor ended: sent was saved as saved, or deleted (saved empty).
    // A saved item becomes the setup's choice. The kept editor closes when it still holds
    // what was sent (or its item was deleted); an editor edited further after pressing Save
    // stays, with the saved id, as an existing item. Returns whether the editor closes, and
    // tells the step (whichever editor view shows the kept editor now) with settled.
    bool settle(const JobRole& sent, const std::optional<JobRole>& saved);
    bool settle(const Resume& sent, const std::optional<Resume>& saved);

    // The kept editors, for the draft; an empty object when none is kept.
    QJsonObject toJson() const;
    // Keeps the editors of a draft; what does not read is left out.
    void restore(const QJsonObject& json);

Q_SIGNALS:
    // A request of the kept editor ended: closes tells whether the editor closes; saved is
    // the saved item (empty after a delete).
    void roleSettled(const std::optional<JobRole>& saved, bool closes);
    void resumeSettled(const std::optional<Resume>& saved, bool closes);

private:
    template <typename T> struct Slot {
        std::optional<Open<T>> open;
        QPointer<EditorRequests> requests;
    };

    explicit OpenEditors(WizardSetup& setup);

    template <typename T> void keepIn(Slot<T>& slot, const T& item, bool isNew);
    template <typename T> void closeIn(Slot<T>& slot);
    template <typename T> EditorRequests* requestsOf(Slot<T>& slot);
    // Whether the editor closes; the saved id, to choose, in chosen.
    template <typename T>
    bool settleIn(Slot<T>& slot, const T& sent, const std::optional<T>& saved, std::optional<QUuid>& chosen);

    WizardSetup& m_setup;
    Slot<JobRole> m_role;
    Slot<Resume> m_resume;
};
