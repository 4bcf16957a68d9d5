#pragma once

#include "service/Resume.h"
#include "wizard/LibraryStep.h"

#include <optional>

class ResumeEditor;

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
class ResumeStep : public LibraryStep {
    Q_OBJECT
public:
    ResumeStep(WizardSetup& setup, LibraryStore& library, QWidget* parent = nullptr);

    ResumeEditor* editor() const;

protected:
    QList<LibraryList::Item> items() const override;
    void select(int index) override;
    void edit(int index) override;
    void add() override;
    bool reopen() override;

private:
    void open(const Resume& resume, bool isNew);
    void close(const std::optional<Resume>& saved);
    // A request of the kept editor ended, maybe while another view showed it.
    void settled(const std::optional<Resume>& saved, bool closes);
};
