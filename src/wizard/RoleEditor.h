#pragma once

#include "service/JobRole.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class BigTextEditor;
class EditorButtons;
class EditorRequests;
class LibraryStore;
class OpenEditors;
class QLineEdit;

// The editor of one job role inside the role step: job title, company and the job ad, saved
// to or deleted from the service through the library. Every edit goes to the editor's own
// copy of the role until it is saved.
//
// finished reports the end: the role as the service stored it after a save, nothing after
// Cancel or a delete. The owner then closes the editor (with deleteLater: the signal may come
// from inside the editor's own handlers). A save or delete that ends after the editor closed
// reports nothing. Save, Delete and the other requests run one at a time; a failed one shows
// its error and keeps every edit.
//
// With kept (the wizard's open editors) its edits and requests are kept there: a save that
// ends while the editor is away still settles the kept editor, and an editor opened again on
// it shows the save still running. A save or delete then reports to kept (roleSettled), not
// through finished, since the view that pressed it may be gone.
class RoleEditor : public QWidget {
    Q_OBJECT
public:
    RoleEditor(LibraryStore& library, const JobRole& role, bool isNew, OpenEditors* kept = nullptr,
               QWidget* parent = nullptr);

    JobRole role() const { return m_role; }
    bool isNew() const { return m_isNew; }
    // "Save" may be pressed: the title is not blank (spaces and tabs).
    static bool canSave(const JobRole& role);

    EditorButtons* buttons() const { return m_buttons; }

    // A save came back while the user had edited further: the editor now edits that item.
    void becomeSaved(const JobRole& saved);

Q_SIGNALS:
    void finished(const std::optional<JobRole>& saved);
    // The edited copy changed (the owner may keep it while the step is away).
    void edited(const JobRole& role);

private:
    void save();
    void remove();
    void showState();

    LibraryStore& m_library;
    QPointer<OpenEditors> m_kept;
    JobRole m_role;
    bool m_isNew;
    EditorRequests* m_requests;
    QLineEdit* m_title;
    QLineEdit* m_company;
    BigTextEditor* m_description;
    EditorButtons* m_buttons;
};
