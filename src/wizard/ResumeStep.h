#pragma once

#include "service/Resume.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class LibraryList;
class LibraryStore;
class ResumeEditor;
class WizardSetup;

// The wizard's "Resume" step: every resume of the library, one selectable row each, "Add
// resume", and the resume editor in place of the list while a resume is open. The chosen
// resume is the setup's resumeId; the step shows it and writes only the user's choice (a click
// on a row, or saving a resume, which selects it).
//
//   auto* step = new ResumeStep(setup, library);
//
// Made anew each time the step is shown. On showing it opens the editor on a new resume when
// the library has loaded and holds no resume (a library that has not loaded yet opens
// nothing). An editor left open when the user moved on comes back with its edits.
class ResumeStep : public QWidget {
    Q_OBJECT
public:
    ResumeStep(WizardSetup& setup, LibraryStore& library, QWidget* parent = nullptr);

    ResumeEditor* editor() const { return m_editor; }
    LibraryList* list() const { return m_list; }

private:
    void showList();
    void openEditor(const Resume& resume, bool isNew);
    void closeEditor(const std::optional<Resume>& saved);

    WizardSetup& m_setup;
    LibraryStore& m_library;
    LibraryList* m_list;
    QPointer<ResumeEditor> m_editor;
};
