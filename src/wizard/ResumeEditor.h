#pragma once

#include "service/Resume.h"

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

class BigTextEditor;
class EditorButtons;
class EditorRequests;
class LibraryStore;
class OpenEditors;
class QLineEdit;
class WizardButton;

// The editor of one resume inside the resume step: its name and its text (with the user's
// stories), which "Import PDF…" can fill from a PDF or a plain-text file, saved to or
// deleted from the service through the library. Every edit goes to the editor's own copy of
// the resume until it is saved.
//
// finished reports the end: the resume as the service stored it after a save, nothing after
// Cancel or a delete; the owner then closes the editor with deleteLater. Save, Delete and
// Import run one at a time, and whatever ends after the editor closed changes nothing. A file
// without readable text shows why and leaves the name and the text as they were.
//
// With kept (the wizard's open editors) its edits and requests are kept there, as for the
// role editor: a save that ends while the editor is away still settles the kept editor, and
// a save or delete reports to kept (resumeSettled), not through finished.
class ResumeEditor : public QWidget {
    Q_OBJECT
public:
    ResumeEditor(LibraryStore& library, const Resume& resume, bool isNew, OpenEditors* kept = nullptr,
                 QWidget* parent = nullptr);
    // Stops a file read under way: its text is for nobody now.
    ~ResumeEditor() override;

    Resume resume() const { return m_resume; }
    bool isNew() const { return m_isNew; }
    // "Save" may be pressed: neither the name (spaces and tabs) nor the text (any white space)
    // is blank.
    static bool canSave(const Resume& resume);
    // The resume after importing a file's text (already trimmed): the text, or the text
    // after the existing one and a blank line; the file's name without its last extension
    // when the resume has no name yet.
    static Resume withImport(Resume resume, const QString& text, const QString& path);

    // Reads the file and adds its text (what the file dialog's choice starts).
    void importFile(const QString& path);

    EditorButtons* buttons() const { return m_buttons; }

    // A save came back while the user had edited further: the editor now edits that item.
    void becomeSaved(const Resume& saved);
    WizardButton* importButton() const { return m_import; }

Q_SIGNALS:
    void finished(const std::optional<Resume>& saved);
    // The edited copy changed (the owner may keep it while the step is away).
    void edited(const Resume& resume);

private:
    void chooseFile();
    void save();
    void remove();
    void showState();
    void showResume();

    LibraryStore& m_library;
    QPointer<OpenEditors> m_kept;
    Resume m_resume;
    bool m_isNew;
    EditorRequests* m_requests;
    QLineEdit* m_name;
    WizardButton* m_import;
    BigTextEditor* m_content;
    EditorButtons* m_buttons;
    std::shared_ptr<std::atomic<bool>> m_closed = std::make_shared<std::atomic<bool>>(false);
};
