#include "wizard/ResumeStep.h"

#include "service/LibraryStore.h"
#include "wizard/LibraryList.h"
#include "wizard/OpenEditors.h"
#include "wizard/ResumeEditor.h"
#include "wizard/StepIntro.h"
#include "wizard/WizardSetup.h"

#include <QVBoxLayout>

namespace {

Resume newResume() {
    Resume resume;
    resume.id = QUuid::createUuid();
    return resume;
}

} // namespace

ResumeStep::ResumeStep(WizardSetup& setup, LibraryStore& library, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_library(library)
    , m_list(new LibraryList(QStringLiteral("No resumes yet."), QStringLiteral("Add resume"))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new StepIntro(QStringLiteral("Which resume?"),
                                    QStringLiteral("Answers only use experience from it. Add stories too: "
                                                   "the situation, what you did, and the result.")));
    column->addWidget(m_list);
    column->addStretch();

    connect(m_list, &LibraryList::selectRequested, this, [this](int index) {
        const QList<Resume> resumes = m_library.resumes();
        if (index < resumes.size())
            m_setup.edit([id = resumes.at(index).id](SessionSetup& s) { s.resumeId = id; });
    });
    connect(m_list, &LibraryList::editRequested, this, [this](int index) {
        const QList<Resume> resumes = m_library.resumes();
        if (index < resumes.size())
            openEditor(resumes.at(index), false);
    });
    connect(m_list, &LibraryList::addRequested, this, [this] { openEditor(newResume(), true); });
    connect(&m_library, &LibraryStore::resumesChanged, this, &ResumeStep::showList);
    connect(&m_library, &LibraryStore::isLoadingChanged, this, &ResumeStep::showList);
    connect(&m_library, &LibraryStore::hasLoadedChanged, this, &ResumeStep::showList);
    connect(&m_setup, &WizardSetup::changed, this, &ResumeStep::showList);
    showList();

    const OpenEditors& open = OpenEditors::of(m_setup);
    if (open.resume)
        openEditor(open.resume->item, open.resume->isNew);
    else if (m_library.hasLoaded() && !m_library.isLoading() && m_library.resumes().isEmpty())
        openEditor(newResume(), true);
}

void ResumeStep::showList() {
    const QList<Resume> resumes = m_library.resumes();
    const std::optional<QUuid> selection = m_setup.value().resumeId;
    QList<LibraryList::Item> items;
    for (const Resume& resume : resumes)
        items.append({resume.name, resume.content, selection == resume.id});
    m_list->setItems(items);
    m_list->setEmptyTextShown(resumes.isEmpty() && m_library.hasLoaded() && !m_library.isLoading());
}

void ResumeStep::openEditor(const Resume& resume, bool isNew) {
    if (m_editor)
        return;
    OpenEditors::of(m_setup).resume = OpenEditors::Open<Resume>{resume, isNew};
    m_editor = new ResumeEditor(m_library, resume, isNew);
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, m_editor);
    m_editor->show();
    m_list->hide();
    connect(m_editor, &ResumeEditor::edited, this, [this, isNew](const Resume& edited) {
        OpenEditors::of(m_setup).resume = OpenEditors::Open<Resume>{edited, isNew};
    });
    connect(m_editor, &ResumeEditor::finished, this, &ResumeStep::closeEditor);
}

void ResumeStep::closeEditor(const std::optional<Resume>& saved) {
    OpenEditors::of(m_setup).resume.reset();
    if (m_editor) {
        m_editor->hide();
        m_editor->disconnect(this);
        // The editor may be inside its own handler.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    m_list->show();
    if (saved)
        m_setup.edit([id = saved->id](SessionSetup& s) { s.resumeId = id; });
}
