#pragma once

#include "service/JobRole.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class LibraryList;
class LibraryStore;
class RoleEditor;
class WizardSetup;

// The wizard's "Role" step: the user's active roles from the library, one selectable row
// each, "Add role", and the role editor in place of the list while a role is open. The
// chosen role is the setup's roleId; the step shows it and writes only the user's choice (a
// click on a row, or saving a role, which selects it).
//
//   auto* step = new RoleStep(setup, library);
//
// Made anew each time the step is shown. On showing it opens the editor on a new role when
// the library has loaded and holds no active role (a library that has not loaded yet opens
// nothing). An editor left open when the user moved on comes back with its edits.
class RoleStep : public QWidget {
    Q_OBJECT
public:
    RoleStep(WizardSetup& setup, LibraryStore& library, QWidget* parent = nullptr);

    RoleEditor* editor() const { return m_editor; }
    LibraryList* list() const { return m_list; }

private:
    void showList();
    void openEditor(const JobRole& role, bool isNew);
    void closeEditor(const std::optional<JobRole>& saved);

    WizardSetup& m_setup;
    LibraryStore& m_library;
    LibraryList* m_list;
    QPointer<RoleEditor> m_editor;
};
