#include "wizard/LibraryStep.h"

#include "service/LibraryStore.h"
#include "ui/RevealInScroll.h"
#include "wizard/StepIntro.h"
#include "wizard/WizardSetup.h"

#include <QVBoxLayout>

LibraryStep::LibraryStep(WizardSetup& setup, LibraryStore& library, const Texts& texts, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_library(library)
    , m_list(new LibraryList(texts.empty, texts.add)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new StepIntro(texts.title, texts.detail));
    column->addWidget(m_list);
    column->addStretch();

    connect(m_list, &LibraryList::selectRequested, this, [this](int index) { select(index); });
    connect(m_list, &LibraryList::editRequested, this, [this](int index) { edit(index); });
    connect(m_list, &LibraryList::addRequested, this, [this] { add(); });
    for (auto changed : {&LibraryStore::rolesChanged, &LibraryStore::resumesChanged,
                         &LibraryStore::isLoadingChanged, &LibraryStore::hasLoadedChanged})
        connect(&m_library, changed, this, &LibraryStep::showList);
    connect(&m_setup, &WizardSetup::changed, this, &LibraryStep::showList);
}

void LibraryStep::begin() {
    showList();
    if (!reopen() && m_library.hasLoaded() && !m_library.isLoading() && items().isEmpty())
        add();
}

void LibraryStep::showList() {
    const QList<LibraryList::Item> shown = items();
    m_list->setItems(shown);
    m_list->setEmptyTextShown(shown.isEmpty() && m_library.hasLoaded() && !m_library.isLoading());
}

bool LibraryStep::placeEditor(QWidget* editor) {
    if (m_editor)
        return false;
    m_editor = editor;
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, editor);
    editor->show();
    m_list->hide();
    RevealInScroll::later(*editor);
    return true;
}

void LibraryStep::removeEditor() {
    if (m_editor) {
        m_editor->hide();
        m_editor->disconnect(this);
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    m_list->show();
}
