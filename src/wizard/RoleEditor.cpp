/*
 * Edits a private copy of one job role and saves or deletes it through the library. Typing updates
 * m_role and emits edited, which also stores the copy in the kept editors if there are any. Save
 * and delete take a snapshot and run through EditorRequests, whose changed signal leads to
 * showState for the buttons and the error. The outcome goes to the kept editors' settle if they
 * exist, otherwise out through finished.
 */
#include "wizard/RoleEditor.h"

#include "model/TextNormal.h"
#include "service/LibraryStore.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"
#include "wizard/BigTextEditor.h"
#include "wizard/EditorButtons.h"
#include "wizard/EditorRequests.h"
#include "wizard/LabeledField.h"
#include "wizard/OpenEditors.h"
#include "wizard/WizardButton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

// With kept, the requests come from there and can outlast this widget; without it they are a child
// of this widget and go with it. The library is held by reference and must outlive both the editor
// and its requests.
RoleEditor::RoleEditor(LibraryStore& library, const JobRole& role, bool isNew, OpenEditors* kept,
                       QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_kept(kept)
    , m_role(role)
    , m_isNew(isNew)
    , m_requests(kept ? kept->roleRequests() : new EditorRequests(this))
    , m_description(new BigTextEditor(220))
    , m_buttons(new EditorButtons) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(4);
    m_title = labeledField(titleColumn, QStringLiteral("Job title"), QStringLiteral("e.g. Project Officer"));
    auto* companyColumn = new QVBoxLayout;
    companyColumn->setSpacing(4);
    m_company = labeledField(companyColumn, QStringLiteral("Company"), QStringLiteral("e.g. City Council"));
    fields->addLayout(titleColumn, 1);
    fields->addLayout(companyColumn, 1);
    column->addLayout(fields);
    column->addWidget(
        new TextLabel(QStringLiteral("Job ad or description"), 12, QFont::DemiBold, Palette::text()));
    column->addWidget(m_description);
    m_buttons->setDeletable(!m_isNew);
    column->addWidget(m_buttons);

    m_title->setText(m_role.title);
    m_company->setText(m_role.company);
    m_description->setText(m_role.description);

    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_role.title = text;
        // Only the title decides canSave, so the other two handlers need no refresh.
        showState();
        Q_EMIT edited(m_role);
    });
    connect(m_company, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_role.company = text;
        Q_EMIT edited(m_role);
    });
    connect(m_description, &BigTextEditor::textEdited, this, [this](const QString& text) {
        m_role.description = text;
        Q_EMIT edited(m_role);
    });
    connect(m_buttons, &EditorButtons::saveClicked, this, &RoleEditor::save);
    connect(m_buttons, &EditorButtons::deleteClicked, this, &RoleEditor::remove);
    connect(m_buttons, &EditorButtons::cancelClicked, this, [this] { Q_EMIT finished(std::nullopt); });
    connect(m_requests, &EditorRequests::changed, this, &RoleEditor::showState);
    // With m_kept as the context object, the connection ends when either side is destroyed.
    // m_isNew is read at each edit, so typing after becomeSaved is kept as a change to a stored
    // role.
    if (m_kept)
        connect(this, &RoleEditor::edited, m_kept,
                [this](const JobRole& edited) { m_kept->keep(edited, m_isNew); });
    // Requests taken from kept may already be running or hold an error, so the buttons must match
    // them from the start.
    showState();
}

bool RoleEditor::canSave(const JobRole& role) {
    return !trimSpaces(role.title).isEmpty();
}

void RoleEditor::showState() {
    // A running delete also disables both buttons, but only a running save is shown as saving.
    m_buttons->setSaving(m_requests->running() == EditorRequests::Kind::save);
    m_buttons->setCanSave(canSave(m_role) && !m_requests->isBusy());
    m_buttons->deleteButton()->setEnabled(!m_requests->isBusy());
    m_buttons->setError(m_requests->error());
}

void RoleEditor::save() {
    if (!canSave(m_role))
        return;
    // A snapshot, because the fields can change while the request runs.
    const JobRole role = m_role;
    // A new role has an id made locally, which is not sent: the store gets nullopt instead. A
    // stored role passes its own id.
    const std::optional<QUuid> id = m_isNew ? std::nullopt : std::optional<QUuid>(role.id);
    auto saved = std::make_shared<JobRole>();
    // Captured separately from this, since with kept the editor may be gone while the save is
    // still running.
    LibraryStore& library = m_library;
    // The saved role travels from the work to the completion in the shared pointer. saveRole takes
    // the company before the title, and swapping the two strings would still compile. The
    // completion's kept is a QPointer copy, so it reads as null once the kept editors are
    // destroyed.
    m_requests->start(
        EditorRequests::Kind::save,
        [&library, role, id, saved]() -> QCoro::Task<void> {
            *saved = co_await library.saveRole(id, role.company, role.title, role.description);
        },
        [self = QPointer(this), kept = m_kept, role, saved] {
            // A kept editor's step follows the kept editor, whichever view shows it now.
            if (kept)
                kept->settle(role, *saved);
            else if (self)
                Q_EMIT self->finished(*saved);
        });
}

void RoleEditor::becomeSaved(const JobRole& saved) {
    // Only the id is taken over: title, company and description may hold newer typing that the
    // stored role lacks. With m_isNew cleared, the next save passes this id and remove() no longer
    // returns early.
    m_role.id = saved.id;
    m_isNew = false;
    m_buttons->setDeletable(true);
    showState();
}

void RoleEditor::remove() {
    if (m_isNew)
        return;
    const JobRole role = m_role;
    LibraryStore& library = m_library;
    m_requests->start(
        EditorRequests::Kind::remove,
        [&library, role]() -> QCoro::Task<void> { co_await library.deleteRole(role); },
        [self = QPointer(this), kept = m_kept, role] {
            // The empty result says that no role is left to select.
            if (kept)
                kept->settle(role, std::nullopt);
            else if (self)
                Q_EMIT self->finished(std::nullopt);
        });
}
