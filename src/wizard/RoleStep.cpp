/*
 * Lists the active roles, writes the user's choice to the setup and shows an editor in place of
 * the list. A role is opened through open, which records it with OpenEditors so that reopen can
 * restore it in a later view. With kept editors, saves and deletes come back through roleSettled,
 * while Cancel comes through finished; close does the cleanup for both.
 */
#include "wizard/RoleStep.h"

#include "service/LibraryStore.h"
#include "wizard/OpenEditors.h"
#include "wizard/RoleEditor.h"
#include "wizard/WizardSetup.h"

RoleStep::RoleStep(WizardSetup& setup, LibraryStore& library, QWidget* parent)
    : LibraryStep(setup, library,
                  {QStringLiteral("Which role is this for?"),
                   QStringLiteral("Answers are tailored to the job. Paste the job ad if you have it."),
                   QStringLiteral("No roles yet."), QStringLiteral("Add role")},
                  parent) {
    // Connected to the kept editors and not to one RoleEditor, so a save started in an earlier
    // view still reaches this step.
    connect(&OpenEditors::of(setup), &OpenEditors::roleSettled, this, &RoleStep::settled);
    begin();
}

RoleEditor* RoleStep::editor() const {
    return qobject_cast<RoleEditor*>(openEditor());
}

QList<LibraryList::Item> RoleStep::items() const {
    const std::optional<QUuid> selection = m_setup.value().roleId;
    QList<LibraryList::Item> items;
    for (const JobRole& role : m_library.activeRoles())
        items.append({role.displayName(), role.description, selection == role.id});
    return items;
}

void RoleStep::select(int index) {
    // Must be the same list that items() shows. With roles A, B (archived) and C, row 1 is C;
    // indexing all roles would pick B.
    const QList<JobRole> roles = m_library.activeRoles();
    if (index >= 0 && index < roles.size())
        m_setup.edit([id = roles.at(index).id](SessionSetup& s) { s.roleId = id; });
}

void RoleStep::edit(int index) {
    const QList<JobRole> roles = m_library.activeRoles();
    if (index >= 0 && index < roles.size())
        open(roles.at(index), false);
}

void RoleStep::add() {
    JobRole role;
    role.id = QUuid::createUuid();
    open(role, true);
}

bool RoleStep::reopen() {
    const std::optional<OpenEditors::Open<JobRole>> left = OpenEditors::of(m_setup).role();
    // isNew is restored with the role, so a role never saved is still created, not updated, by the
    // next save.
    if (left)
        open(left->item, left->isNew);
    return left.has_value();
}

void RoleStep::open(const JobRole& role, bool isNew) {
    if (openEditor())
        return;
    OpenEditors& kept = OpenEditors::of(m_setup);
    // Kept from the moment of opening, so the editor can come back even if nothing was typed.
    kept.keep(role, isNew);
    auto* editor = new RoleEditor(m_library, role, isNew, &kept);
    placeEditor(editor);
    connect(editor, &RoleEditor::finished, this, &RoleStep::close);
}

void RoleStep::settled(const std::optional<JobRole>& saved, bool closes) {
    RoleEditor* shown = editor();
    // The outcome may arrive while no editor is showing here, and then there is nothing to update.
    if (!shown)
        return;
    if (closes)
        close(saved);
    else if (saved)
        shown->becomeSaved(*saved);
}

void RoleStep::close(const std::optional<JobRole>& saved) {
    OpenEditors::of(m_setup).closeRole();
    removeEditor();
    // An empty result, as after Cancel, leaves the selection untouched.
    if (saved)
        m_setup.edit([id = saved->id](SessionSetup& s) { s.roleId = id; });
}
