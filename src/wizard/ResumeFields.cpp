/*
 * Lets the user edit one resume's name and text, and add text from a file. Typing copies the
 * current resume, changes one member and passes the copy to setEdited. An import goes from
 * chooseFile to importFile, which gives EditorRequests a read and a completion; the completion
 * merges the text through withImport, refreshes the widgets and emits edited. The Cancellation in
 * m_read links the Stop button, the delayed note, setBusy and the destructor to the same read.
 */
#include "wizard/ResumeFields.h"

#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/FileText.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/SheetFrame.h"
#include "ui/TextLabel.h"
#include "wizard/BigTextEditor.h"
#include "wizard/EditorRequests.h"
#include "wizard/LabeledField.h"
#include "wizard/WizardButton.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// The folder of the last file chosen to import, where the next choice starts.
const QString kImportFolder = QStringLiteral("wizard.importFolder");

QString importFolder() {
    const QString last = Defaults::string(kImportFolder).value_or(QString());
    // A remembered folder that no longer exists fails isDir, so the dialog then starts in the home
    // folder, as it does when nothing is stored.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}
} // namespace

ResumeFields::ResumeFields(const Resume& resume, EditorRequests& requests, QWidget* parent)
    : EditorFields(resume, parent)
    , m_requests(&requests)
    , m_import(new WizardButton(QStringLiteral("Import PDF…")))
    , m_content(new BigTextEditor(240)) {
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
    m_reading = new QWidget;
    auto* reading = new QHBoxLayout(m_reading);
    reading->setContentsMargins(0, 0, 0, 0);
    reading->setSpacing(10);
    m_readingNote = new TextLabel({}, 12, QFont::Normal, Palette::textSecondary());
    reading->addWidget(m_readingNote, 1);
    m_stopReading = new PlainButton;
    m_stopReading->setObjectName(QStringLiteral("stopReading"));
    m_stopReading->setText(QStringLiteral("Stop"));
    m_stopReading->setLabelFont(12);
    m_stopReading->setColour(Palette::accentSoft());
    m_stopReading->setPadding(QMargins(0, 2, 0, 2));
    reading->addWidget(m_stopReading);
    m_reading->hide();
    column->addWidget(m_reading);
    column->addWidget(
        new TextLabel(QStringLiteral("Resume and stories"), 12, QFont::DemiBold, Palette::text()));
    column->addWidget(m_content);
    showResume();

    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Starts from the item as it is now, not from the constructor's resume: a copy taken then
        // would undo an import made since.
        Resume edited = current();
        edited.name = text;
        setEdited(edited);
    });
    connect(m_content, &BigTextEditor::textEdited, this, [this](const QString& text) {
        Resume edited = current();
        edited.content = text;
        setEdited(edited);
    });
    connect(m_import, &QPushButton::clicked, this, &ResumeFields::chooseFile);
    connect(m_stopReading, &QAbstractButton::clicked, this, [this] {
        // m_read is empty once setBusy(false) has run, so a late click does nothing. The note is
        // not hidden here; that happens in setBusy when the request ends.
        if (m_read)
            m_read->cancel();
    });
}

ResumeFields::~ResumeFields() {
    // The request holds its own reference to the same Cancellation, so the call reaches the read
    // even though m_read goes away with this widget.
    if (m_read)
        m_read->cancel();
}

Resume ResumeFields::withImport(Resume resume, const QString& text, const QString& path) {
    resume.content = resume.content.isEmpty() ? text : resume.content + QStringLiteral("\n\n") + text;
    // Only an empty name is replaced; one made of spaces stays. For "/docs/cv.2026.pdf" the name
    // becomes "cv.2026".
    if (resume.name.isEmpty())
        resume.name = QFileInfo(path).completeBaseName();
    return resume;
}

// Only the import button is locked, so the name and text can still be edited during a read. Going
// idle also drops m_read, which makes the delayed note's check fail: a read that ends within 700
// ms never shows the note.
void ResumeFields::setBusy(bool busy) {
    m_import->setEnabled(!busy);
    if (!busy) {
        m_read.reset();
        showReading(false);
    }
}

void ResumeFields::showReading(bool shown) {
    m_reading->setVisible(shown);
}

void ResumeFields::showResume() {
    const Resume shown = current();
    // QLineEdit::setText moves the cursor to the end, so an unchanged name is left alone.
    if (m_name->text() != shown.name)
        m_name->setText(shown.name);
    m_content->setText(shown.content);
}

void ResumeFields::chooseFile() {
    if (!m_requests || m_requests->isBusy())
        return;
    // The desktop's own dialog, without a nested event loop: the choice arrives later, and
    // only while these fields are open (the dialog is their child).
    // Without a title bar, it says what it is for along its own top, which moves it too.
    auto* dialog = new QFileDialog(this, QStringLiteral("Import a resume"), importFolder());
    SheetFrame::apply(dialog)->setTitleShown(true);
    // open() returns at once and no member holds the dialog, so it has to delete itself when it
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters({QStringLiteral("PDF or text files (*.pdf *.PDF *.txt *.TXT *.text *.md)")});
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        // Stored before the read starts, so even a file that turns out to be unreadable moves the
        // next dialog to its folder.
        if (!path.isEmpty())
            Defaults::setValue(kImportFolder, QFileInfo(path).absolutePath());
        importFile(path);
    });
    dialog->open();
}

void ResumeFields::importFile(const QString& path) {
    if (path.isEmpty() || !m_requests)
        return;
    // Checked again after chooseFile because another request may have started while the dialog was
    // open. Returning before m_read is replaced keeps Stop tied to the read that is running.
    if (m_requests->isBusy())
        return;
    // The read fills this and the completion takes from it. A cancelled read never reaches the
    // assignment, so it stays empty.
    auto text = std::make_shared<std::optional<QString>>();
    auto read = std::make_shared<Cancellation>();
    m_read = read;
    m_readingNote->setText(QStringLiteral("Reading “%1”…").arg(QFileInfo(path).fileName()));
    // The timer compares its own read with m_read, so one left over from an earlier import stays
    // silent. If one import ends after 200 ms and another starts at 500 ms, the first timer fires
    // at 700 ms, finds the second read in m_read and shows nothing.
    Clock::instance().schedule(readingNoteDelayMs, this, [this, read] {
        if (m_read == read && !read->isCancelled())
            showReading(true);
    });
    m_requests->start(
        EditorRequests::Kind::import,
        [path, text, read]() -> QCoro::Task<void> {
            try {
                *text = co_await FileText::read(path, read);
            } catch (...) {
                // Stopped by the user: nothing to say, nothing to change.
                if (!Cancellation::isCancellation(std::current_exception()))
                    throw;
            }
        },
        [self = QPointer(this), text, path] {
            // The requests outlive a kept editor's view; a stopped read brings no text.
            if (!self || !*text)
                return;
            // Merges into the resume as it is now, so typing done during the read is kept. m_item
            // is set directly here, so the widgets must be refreshed as well.
            self->m_item = withImport(self->current(), **text, path);
            self->showResume();
            Q_EMIT self->edited();
        });
}
