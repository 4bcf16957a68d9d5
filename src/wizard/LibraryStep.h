#pragma once

#include "wizard/LibraryKind.h"
#include "wizard/LibraryList.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class LibraryEditor;
class LibraryStore;
class TextLabel;
class WizardSetup;

// A wizard step that chooses an item of the user's library: "Role" (LibraryKind::roles())
// or "Resume" (LibraryKind::resumes()). It shows the kind's items, one selectable row each,
// with "Add …", and the item's editor in place of the list while one is open. The choice is
// the kind's field of the setup; the step shows it and writes only the user's choice (a click
// on a row, or saving an item, which selects it).
//
//   auto* step = new LibraryStep(setup, library, LibraryKind::roles());
//
// Made anew each time the step is shown. On showing it reopens the editor left open when the
// user moved on (with its edits), or opens the editor on a new item when the library has
// loaded and holds none; a library that has not loaded yet opens nothing.
class LibraryStep : public QWidget {
    Q_OBJECT
public:
    LibraryStep(WizardSetup& setup, LibraryStore& library, const LibraryKind& kind,
                QWidget* parent = nullptr);

    const LibraryKind& kind() const { return m_kind; }
    LibraryList* list() const { return m_list; }
    LibraryEditor* editor() const;

    // Start came back to this step for the choice it lacks: says so above the list.
    void setChoiceAsked(bool asked);

private:
    void showList();
    void select(int index);
    void edit(int index);
    void open(const LibraryItem& item, bool isNew);
    void close(const std::optional<QUuid>& saved);
    // A request of the kept editor ended, maybe while another view showed it.
    void settled(const LibraryKind* kind, const std::optional<QUuid>& saved, bool closes);

    WizardSetup& m_setup;
    LibraryStore& m_library;
    const LibraryKind& m_kind;
    TextLabel* m_missing;
    LibraryList* m_list;
    QPointer<LibraryEditor> m_editor;
};
