#include "wizard/RoleStep.h"

#include "service/LibraryStore.h"
#include "wizard/LibraryList.h"
#include "wizard/OpenEditors.h"
#include "wizard/RoleEditor.h"
#include "wizard/StepIntro.h"
#include "wizard/WizardSetup.h"

#include <QVBoxLayout>

namespace {

JobRole newRole() {
    JobRole role;
    role.id = QUuid::createUuid();
    return role;
}

} // namespace

RoleStep::RoleStep(WizardSetup& setup, LibraryStore& library, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_library(library)
    , m_list(new LibraryList(QStringLiteral("No roles yet."), QStringLiteral("Add role"))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        new StepIntro(QStringLiteral("Which role is this for?"),
                      QStringLiteral("Answers are tailored to the job. Paste the job ad if you have it.")));
    column->addWidget(m_list);
    column->addStretch();

    connect(m_list, &LibraryList::selectRequested, this, [this](int index) {
        const QList<JobRole> roles = m_library.activeRoles();
        if (index < roles.size())
            m_setup.edit([id = roles.at(index).id](SessionSetup& s) { s.roleId = id; });
    });
    connect(m_list, &LibraryList::editRequested, this, [this](int index) {
        const QList<JobRole> roles = m_library.activeRoles();
        if (index < roles.size())
            openEditor(roles.at(index), false);
    });
    connect(m_list, &LibraryList::addRequested, this, [this] { openEditor(newRole(), true); });
    connect(&m_library, &LibraryStore::rolesChanged, this, &RoleStep::showList);
    connect(&m_library, &LibraryStore::isLoadingChanged, this, &RoleStep::showList);
    connect(&m_library, &LibraryStore::hasLoadedChanged, this, &RoleStep::showList);
    connect(&m_setup, &WizardSetup::changed, this, &RoleStep::showList);
    showList();

    const OpenEditors& open = OpenEditors::of(m_setup);
    if (open.role)
        openEditor(open.role->item, open.role->isNew);
    else if (m_library.hasLoaded() && !m_library.isLoading() && m_library.activeRoles().isEmpty())
        openEditor(newRole(), true);
}

void RoleStep::showList() {
    const QList<JobRole> roles = m_library.activeRoles();
    const std::optional<QUuid> selection = m_setup.value().roleId;
    QList<LibraryList::Item> items;
    for (const JobRole& role : roles)
        items.append({role.displayName(), role.description, selection == role.id});
    m_list->setItems(items);
    m_list->setEmptyTextShown(roles.isEmpty() && m_library.hasLoaded() && !m_library.isLoading());
}

void RoleStep::openEditor(const JobRole& role, bool isNew) {
    if (m_editor)
        return;
    OpenEditors::of(m_setup).role = OpenEditors::Open<JobRole>{role, isNew};
    m_editor = new RoleEditor(m_library, role, isNew);
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, m_editor);
    m_editor->show();
    m_list->hide();
    connect(m_editor, &RoleEditor::edited, this, [this, isNew](const JobRole& edited) {
        OpenEditors::of(m_setup).role = OpenEditors::Open<JobRole>{edited, isNew};
    });
    connect(m_editor, &RoleEditor::finished, this, &RoleStep::closeEditor);
}

void RoleStep::closeEditor(const std::optional<JobRole>& saved) {
    OpenEditors::of(m_setup).role.reset();
    if (m_editor) {
        m_editor->hide();
        m_editor->disconnect(this);
        // The editor may be inside its own handler.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    m_list->show();
    if (saved)
        m_setup.edit([id = saved->id](SessionSetup& s) { s.roleId = id; });
}
