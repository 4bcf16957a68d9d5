#pragma once

#include "wizard/EditorFields.h"

#include <QPointer>
#include <memory>

class BigTextEditor;
class Cancellation;
class EditorRequests;
class PlainButton;
class QLineEdit;
class QWidget;
class TextLabel;
class WizardButton;

// A resume's fields in its editor: its "Name" with "Import PDF…" beside it, then its text
// (with the user's stories). The import fills the text from a PDF or a plain-text file, as
// one of the editor's requests; a file without readable text shows why (as the request's
// error) and leaves the name and the text as they were.
//
// A read that lasts (a PDF can take up to FileText's time limit) says so after
// readingNoteDelayMs, naming the file, with "Stop" beside it, which calls the read off and
// leaves everything as it was.
class ResumeFields : public EditorFields {
    Q_OBJECT
public:
    ResumeFields(const Resume& resume, EditorRequests& requests, QWidget* parent = nullptr);
    // Stops a file read under way: its text is for nobody now.
    ~ResumeFields() override;

    // The resume after importing a file's text (already trimmed): the text, or the text
    // after the existing one and a blank line; the file's name without its last extension
    // when the resume has no name yet.
    static Resume withImport(Resume resume, const QString& text, const QString& path);

    static constexpr qint64 readingNoteDelayMs = 700;

    // Reads the file and adds its text (what the file dialog's choice starts).
    void importFile(const QString& path);
    WizardButton* importButton() const { return m_import; }
    PlainButton* stopReadingButton() const { return m_stopReading; }

    void setBusy(bool busy) override;

private:
    Resume current() const { return std::get<Resume>(m_item); }
    void chooseFile();
    void showResume();
    void showReading(bool shown);

    QPointer<EditorRequests> m_requests;
    QLineEdit* m_name;
    WizardButton* m_import;
    BigTextEditor* m_content;
    QWidget* m_reading;
    TextLabel* m_readingNote;
    PlainButton* m_stopReading;
    // The read under way, if any.
    std::shared_ptr<Cancellation> m_read;
};
