#pragma once

#include "wizard/EditorFields.h"

#include <QPointer>
#include <atomic>
#include <memory>

class BigTextEditor;
class EditorRequests;
class QLineEdit;
class WizardButton;

// A resume's fields in its editor: its "Name" with "Import PDF…" beside it, then its text
// (with the user's stories). The import fills the text from a PDF or a plain-text file, as
// one of the editor's requests; a file without readable text shows why (as the request's
// error) and leaves the name and the text as they were.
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

    // Reads the file and adds its text (what the file dialog's choice starts).
    void importFile(const QString& path);
    WizardButton* importButton() const { return m_import; }

    void setBusy(bool busy) override;

private:
    Resume current() const { return std::get<Resume>(m_item); }
    void chooseFile();
    void showResume();

    QPointer<EditorRequests> m_requests;
    QLineEdit* m_name;
    WizardButton* m_import;
    BigTextEditor* m_content;
    std::shared_ptr<std::atomic<bool>> m_closed = std::make_shared<std::atomic<bool>>(false);
};
