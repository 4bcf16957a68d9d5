/*
 * Edits a private copy of one resume and runs import, save and delete as requests through
 * EditorRequests. Typing and imports both change m_resume, refresh the buttons and emit edited. A
 * request has two parts: a coroutine that does the work and puts its result in shared storage, and
 * a function that runs afterwards and hands the result on. That second part may run when this view
 * is gone, so it holds guarded pointers. The result of a save or delete goes to the kept editors
 * when there are any, otherwise out through finished.
 */
#include "wizard/ResumeEditor.h"

#include "model/TextNormal.h"
#include "platform/FileText.h"
#include "service/LibraryStore.h"
#include "ui/Palette.h"
#include "ui/SheetFrame.h"
#include "ui/TextLabel.h"
#include "wizard/BigTextEditor.h"
#include "wizard/EditorButtons.h"
#include "wizard/EditorRequests.h"
#include "wizard/LabeledField.h"
#include "wizard/OpenEditors.h"
#include "wizard/WizardButton.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

// With kept, the requests belong to it and not to this view, so a view made later for the same
// editor still shows a save that is under way. Without kept, they are a child of this editor and
// go with it.
ResumeEditor::ResumeEditor(LibraryStore& library, const Resume& resume, bool isNew, OpenEditors* kept,
                           QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_kept(kept)
    , m_resume(resume)
    , m_isNew(isNew)
    , m_requests(kept ? kept->resumeRequests() : new EditorRequests(this))
    , m_import(new WizardButton(QStringLiteral("Import PDF…")))
    , m_content(new BigTextEditor(240))
    , m_buttons(new EditorButtons) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(4);
    m_name = labeledField(nameColumn, QStringLiteral("Name"), QStringLiteral("UX resume 2026"));
    top->addLayout(nameColumn, 1);
    top->addWidget(m_import, 0, Qt::AlignBottom);
    column->addLayout(top);
    column->addWidget(
        new TextLabel(QStringLiteral("Resume and stories"), 12, QFont::DemiBold, Palette::text()));
    column->addWidget(m_content);
    m_buttons->setDeletable(!m_isNew);
    column->addWidget(m_buttons);
    // Runs before the connections are made, so filling the fields does not count as an edit.
    showResume();

    // The copy is updated first, because showState decides from it whether Save is possible and
    // edited passes it on.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_resume.name = text;
        showState();
        Q_EMIT edited(m_resume);
    });
    connect(m_content, &BigTextEditor::textEdited, this, [this](const QString& text) {
        m_resume.content = text;
        showState();
        Q_EMIT edited(m_resume);
    });
    connect(m_import, &QPushButton::clicked, this, &ResumeEditor::chooseFile);
    connect(m_buttons, &EditorButtons::saveClicked, this, &ResumeEditor::save);
    connect(m_buttons, &EditorButtons::deleteClicked, this, &ResumeEditor::remove);
    connect(m_buttons, &EditorButtons::cancelClicked, this, [this] { Q_EMIT finished(std::nullopt); });
    connect(m_requests, &EditorRequests::changed, this, &ResumeEditor::showState);
    // m_isNew is read at the time of the edit, so after becomeSaved further edits are kept as
    // those of a stored resume. The connection ends when either object is destroyed.
    if (m_kept)
        connect(this, &ResumeEditor::edited, m_kept,
                [this](const Resume& edited) { m_kept->keep(edited, m_isNew); });
    showState();
}

bool ResumeEditor::canSave(const Resume& resume) {
    return !trimSpaces(resume.name).isEmpty() && !resume.content.trimmed().isEmpty();
}

Resume ResumeEditor::withImport(Resume resume, const QString& text, const QString& path) {
    // Just an empty text counts as none: "A" and an imported "B" give "A", a blank line and "B".
    // For the name, a file called cv.2026.pdf gives "cv.2026".
    resume.content = resume.content.isEmpty() ? text : resume.content + QStringLiteral("\n\n") + text;
    if (resume.name.isEmpty())
        resume.name = QFileInfo(path).completeBaseName();
    return resume;
}

void ResumeEditor::showResume() {
    // Setting the same text again would move the cursor to the end and clear the undo history of
    // the field.
    if (m_name->text() != m_resume.name)
        m_name->setText(m_resume.name);
    m_content->setText(m_resume.content);
}

// The flag is shared with a running read, so it can still be looked at after this editor is
// destroyed.
ResumeEditor::~ResumeEditor() {
    *m_closed = true;
}

void ResumeEditor::showState() {
    const bool busy = m_requests->isBusy();
    // Only a save shows as saving; an import or a delete just disables the buttons. The fields are
    // not disabled here, so the user can type on during a request.
    m_buttons->setSaving(m_requests->running() == EditorRequests::Kind::save);
    m_buttons->setCanSave(canSave(m_resume) && !busy);
    m_buttons->deleteButton()->setEnabled(!busy);
    m_import->setEnabled(!busy);
    m_buttons->setError(m_requests->error());
}

void ResumeEditor::chooseFile() {
    if (m_requests->isBusy())
        return;
    // The desktop's own dialog, without a nested event loop: the choice arrives later, and
    // only while this editor is open (the dialog is its child).
    auto* dialog = new QFileDialog(this, QStringLiteral("Import a resume"));
    SheetFrame::apply(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters({QStringLiteral("PDF or text files (*.pdf *.PDF *.txt *.TXT *.text *.md)")});
    // Sent when a file is accepted; after Cancel the dialog closes and deletes itself, and nothing
    // else happens.
    connect(dialog, &QFileDialog::fileSelected, this, &ResumeEditor::importFile);
    dialog->open();
}

void ResumeEditor::importFile(const QString& path) {
    if (path.isEmpty())
        return;
    // Owned jointly by the reading part, which fills it, and the part that runs afterwards, so it
    // does not depend on this view.
    auto text = std::make_shared<QString>();
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine, so
    // the function passed here must stay alive until the read ends. The same holds for save and
    // remove.
    m_requests->start(
        EditorRequests::Kind::import,
        [path, text, closed = FileText::Abandoned(m_closed)]() -> QCoro::Task<void> {
            *text = co_await FileText::read(path, closed);
        },
        [self = QPointer(this), text, path] {
            // The requests outlive a kept editor's view.
            if (!self)
                return;
            // The text is added to the resume as it is now, so what was typed during the read is
            // kept. Setting the name field from code emits no textEdited, hence the explicit
            // edited signal below.
            self->m_resume = withImport(self->m_resume, *text, path);
            self->showResume();
            self->showState();
            Q_EMIT self->edited(self->m_resume);
        });
}

void ResumeEditor::save() {
    if (!canSave(m_resume))
        return;
    // What is sent is fixed here. If the user types on, settle receives both this copy and the
    // stored one. A new resume is sent without an id.
    const Resume resume = m_resume;
    const std::optional<QUuid> id = m_isNew ? std::nullopt : std::optional<QUuid>(resume.id);
    auto saved = std::make_shared<Resume>();
    // Taken as a local reference so that the coroutine captures the library and not this view,
    // which may be closed first.
    LibraryStore& library = m_library;
    m_requests->start(
        EditorRequests::Kind::save,
        [&library, resume, id, saved]() -> QCoro::Task<void> {
            *saved = co_await library.saveResume(id, resume.name, resume.content);
        },
        [self = QPointer(this), kept = m_kept, resume, saved] {
            // A kept editor's step follows the kept editor, whichever view shows it now.
            if (kept)
                kept->settle(resume, *saved);
            else if (self)
                Q_EMIT self->finished(*saved);
        });
}

// Takes over just the id; the name and text keep the user's later edits. With m_isNew false, the
// next save sends that id instead of asking for another new resume.
void ResumeEditor::becomeSaved(const Resume& saved) {
    m_resume.id = saved.id;
    m_isNew = false;
    m_buttons->setDeletable(true);
    showState();
}

void ResumeEditor::remove() {
    // A resume that was not saved yet has nothing stored to delete.
    if (m_isNew)
        return;
    const Resume resume = m_resume;
    LibraryStore& library = m_library;
    m_requests->start(
        EditorRequests::Kind::remove,
        [&library, resume]() -> QCoro::Task<void> { co_await library.deleteResume(resume); },
        [self = QPointer(this), kept = m_kept, resume] {
            // Here an empty result stands for the delete. Through finished it looks the same as
            // Cancel, and in both cases the owner closes the editor.
            if (kept)
                kept->settle(resume, std::nullopt);
            else if (self)
                Q_EMIT self->finished(std::nullopt);
        });
}
