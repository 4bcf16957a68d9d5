/*
 * Lists the library's resumes, writes the user's choice to the setup and shows an editor in place
 * of the list. Opening always goes through open, which records the resume with OpenEditors before
 * placing the ResumeEditor. The end arrives as the editor's finished or as resumeSettled from
 * OpenEditors; close then forgets the kept resume, removes the editor and selects what was saved.
 */
#include "wizard/ResumeStep.h"

#include "service/LibraryStore.h"
#include "wizard/OpenEditors.h"
#include "wizard/ResumeEditor.h"
#include "wizard/WizardSetup.h"

ResumeStep::ResumeStep(WizardSetup& setup, LibraryStore& library, QWidget* parent)
    : LibraryStep(setup, library,
                  {QStringLiteral("Which resume?"),
                   QStringLiteral("Answers only use experience from it. Add stories too: the situation, what "
                                  "you did, and the result."),
                   QStringLiteral("No resumes yet."), QStringLiteral("Add resume")},
                  parent) {
    connect(&OpenEditors::of(setup), &OpenEditors::resumeSettled, this, &ResumeStep::settled);
    // Called from this body because virtual calls made inside the LibraryStep constructor would
    // not reach the overrides of this class.
    begin();
}

ResumeEditor* ResumeStep::editor() const {
    return qobject_cast<ResumeEditor*>(openEditor());
}

QList<LibraryList::Item> ResumeStep::items() const {
    // An empty selection compares unequal to every id, so no row is marked then.
    const std::optional<QUuid> selection = m_setup.value().resumeId;
    QList<LibraryList::Item> items;
    for (const Resume& resume : m_library.resumes())
        items.append({resume.name, resume.content, selection == resume.id});
    return items;
}

void ResumeStep::select(int index) {
    const QList<Resume> resumes = m_library.resumes();
    // The index counts in the order items() lists; one past the end, as after the library shrank,
    // is ignored.
    if (index >= 0 && index < resumes.size())
        m_setup.edit([id = resumes.at(index).id](SessionSetup& s) { s.resumeId = id; });
}

void ResumeStep::edit(int index) {
    const QList<Resume> resumes = m_library.resumes();
    if (index >= 0 && index < resumes.size())
        open(resumes.at(index), false);
}

void ResumeStep::add() {
    Resume resume;
    resume.id = QUuid::createUuid();
    open(resume, true);
}

bool ResumeStep::reopen() {
    const std::optional<OpenEditors::Open<Resume>> left = OpenEditors::of(m_setup).resume();
    if (left)
        open(left->item, left->isNew);
    return left.has_value();
}

void ResumeStep::open(const Resume& resume, bool isNew) {
    // Tested before keep(), so a second request to open cannot overwrite the kept edits of the
    // editor already showing.
    if (openEditor())
        return;
    OpenEditors& kept = OpenEditors::of(m_setup);
    kept.keep(resume, isNew);
    auto* editor = new ResumeEditor(m_library, resume, isNew, &kept);
    placeEditor(editor);
    connect(editor, &ResumeEditor::finished, this, &ResumeStep::close);
}

void ResumeStep::settled(const std::optional<Resume>& saved, bool closes) {
    ResumeEditor* shown = editor();
    if (!shown)
        return;
    // When the editor is to stay open, it only learns which stored resume it now edits.
    if (closes)
        close(saved);
    else if (saved)
        shown->becomeSaved(*saved);
}

void ResumeStep::close(const std::optional<Resume>& saved) {
    // Without this, reopen() would bring the finished editor back the next time.
    OpenEditors::of(m_setup).closeResume();
    removeEditor();
    if (saved)
        m_setup.edit([id = saved->id](SessionSetup& s) { s.resumeId = id; });
}
