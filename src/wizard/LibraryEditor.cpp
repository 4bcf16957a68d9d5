/*
 * Joins the fields of one library item, its buttons and its requests into an editor. Edits and
 * request changes both lead to showState, which derives the buttons and the error from the item
 * and the running request. Save and remove send a snapshot of the item; the outcome goes to the
 * kept editors if there are any, and otherwise to this view's finished signal.
 */
#include "wizard/LibraryEditor.h"

#include "service/LibraryStore.h"
#include "wizard/EditorButtons.h"
#include "wizard/EditorFields.h"
#include "wizard/EditorRequests.h"
#include "wizard/OpenEditors.h"
#include "wizard/WizardButton.h"

#include <QVBoxLayout>
#include <memory>

// With kept editors the requests belong to them and can outlast this view; without, they are this
// view's children and end with it. The fields are built from m_requests, so that member must be
// initialised before m_fields.
LibraryEditor::LibraryEditor(LibraryStore& library, const LibraryKind& kind, const LibraryItem& item,
                             bool isNew, OpenEditors* kept, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_kind(kind)
    , m_kept(kept)
    , m_isNew(isNew)
    , m_requests(kept ? kept->requests(kind) : new EditorRequests(this))
    , m_fields(kind.fields(item, *m_requests))
    , m_buttons(new EditorButtons) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_fields);
    m_buttons->setDeletable(!m_isNew);
    column->addWidget(m_buttons);

    connect(m_fields, &EditorFields::edited, this, [this] {
        showState();
        if (m_kept)
            m_kept->keep(m_fields->item(), m_isNew);
    });
    connect(m_buttons, &EditorButtons::saveClicked, this, &LibraryEditor::save);
    connect(m_buttons, &EditorButtons::deleteClicked, this, &LibraryEditor::remove);
    connect(m_buttons, &EditorButtons::cancelClicked, this, [this] { Q_EMIT finished(std::nullopt); });
    connect(m_requests, &EditorRequests::changed, this, &LibraryEditor::showState);
    showState();
}

LibraryItem LibraryEditor::item() const {
    return m_fields->item();
}

// Any running request, not just a save, disables Save and Delete, but only a save changes the
// button's text.
void LibraryEditor::showState() {
    const bool busy = m_requests->isBusy();
    m_buttons->setSaving(m_requests->running() == EditorRequests::Kind::save);
    m_buttons->setCanSave(m_kind.canSave(item()) && !busy);
    m_buttons->deleteButton()->setEnabled(!busy);
    m_fields->setBusy(busy);
    m_buttons->setError(m_requests->error());
}

void LibraryEditor::save() {
    const LibraryItem sent = item();
    if (!m_kind.canSave(sent))
        return;
    // A new item is saved without an id; an existing one passes its own.
    const std::optional<QUuid> id = m_isNew ? std::nullopt : std::optional<QUuid>(LibraryKind::id(sent));
    // Shared by the two functions below: the work writes the saved item and the done function
    // reads it.
    auto saved = std::make_shared<std::optional<LibraryItem>>();
    // Local references spare the work from capturing this, as the view may be gone while a kept
    // request runs. The library and the kind must outlive the request.
    LibraryStore& library = m_library;
    const LibraryKind& kind = m_kind;
    m_requests->start(
        EditorRequests::Kind::save,
        [&library, &kind, id, sent, saved]() -> QCoro::Task<void> {
            *saved = co_await kind.save(library, id, sent);
        },
        [self = QPointer(this), kept = m_kept, sent, saved] {
            // A kept editor's step follows the kept editor, whichever view shows it now.
            if (kept)
                kept->settle(sent, *saved);
            else if (self && *saved)
                Q_EMIT self->finished(LibraryKind::id(**saved));
        });
}

// Turns a new item into an existing one while it is still being edited, so the next save passes
// the id and Delete is offered.
void LibraryEditor::becomeSaved(const QUuid& id) {
    m_fields->setId(id);
    m_isNew = false;
    m_buttons->setDeletable(true);
    showState();
}

void LibraryEditor::remove() {
    if (m_isNew)
        return;
    const LibraryItem sent = item();
    LibraryStore& library = m_library;
    const LibraryKind& kind = m_kind;
    m_requests->start(
        EditorRequests::Kind::remove,
        [&library, &kind, sent]() -> QCoro::Task<void> { co_await kind.remove(library, sent); },
        [self = QPointer(this), kept = m_kept, sent] {
            // No item means it was removed. The snapshot tells the kept editors which item the
            // request was for.
            if (kept)
                kept->settle(sent, std::nullopt);
            else if (self)
                Q_EMIT self->finished(std::nullopt);
        });
}
