#pragma once

#include "wizard/LibraryKind.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class EditorButtons;
class EditorFields;
class EditorRequests;
class LibraryStore;
class OpenEditors;

// The editor of one library item (a role, a resume) inside its wizard step: the kind's own
// fields, then "Delete", the last error, "Cancel" and "Save". Every edit goes to the
// editor's own copy of the item until it is saved to the service through the library.
//
//   auto* editor = new LibraryEditor(library, LibraryKind::roles(), role, false);
//
// finished reports the end: the id of the item as the service stored it after a save,
// nothing after Cancel or a delete. The owner then closes the editor (with deleteLater: the signal may come
// from inside the editor's own handlers). Save, Delete and the fields' own requests (Import)
// run one at a time; a failed one shows its error and keeps every edit; a save or delete that
// ends after the editor closed reports nothing.
//
// With kept (the wizard's open editors) its edits and requests are kept there: a save that
// ends while the editor is away still settles the kept editor, and an editor opened again on
// it shows the save still running. A save or delete then reports to kept (settled), not
// through finished, since the view that pressed it may be gone.
class LibraryEditor : public QWidget {
    Q_OBJECT
public:
    LibraryEditor(LibraryStore& library, const LibraryKind& kind, const LibraryItem& item, bool isNew,
                  OpenEditors* kept = nullptr, QWidget* parent = nullptr);

    const LibraryKind& kind() const { return m_kind; }
    LibraryItem item() const;
    bool isNew() const { return m_isNew; }

    EditorFields* fields() const { return m_fields; }
    EditorButtons* buttons() const { return m_buttons; }

    // A save came back while the user had edited further: the editor now edits that item.
    void becomeSaved(const QUuid& id);

Q_SIGNALS:
    void finished(const std::optional<QUuid>& saved);

private:
    void save();
    void remove();
    void showState();

    LibraryStore& m_library;
    const LibraryKind& m_kind;
    QPointer<OpenEditors> m_kept;
    bool m_isNew;
    EditorRequests* m_requests;
    EditorFields* m_fields;
    EditorButtons* m_buttons;
};
