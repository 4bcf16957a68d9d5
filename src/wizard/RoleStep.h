#pragma once

#include "service/JobRole.h"
#include "wizard/LibraryStep.h"

#include <optional>

class RoleEditor;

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
class RoleStep : public LibraryStep {
    Q_OBJECT
public:
    RoleStep(WizardSetup& setup, LibraryStore& library, QWidget* parent = nullptr);

    RoleEditor* editor() const;

protected:
    QList<LibraryList::Item> items() const override;
    void select(int index) override;
    void edit(int index) override;
    void add() override;
    bool reopen() override;

private:
    void open(const JobRole& role, bool isNew);
    void close(const std::optional<JobRole>& saved);
    // A request of the kept editor ended, maybe while another view showed it.
    void settled(const std::optional<JobRole>& saved, bool closes);
};
