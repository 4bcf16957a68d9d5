/*
 * Shows one kind's items as a list and swaps in an editor for one of them. A change in the library
 * or the setup runs showList, which derives the rows from both; a click on a row goes the other
 * way, into the setup. open hides the list behind an editor and registers the item with the
 * setup's OpenEditors. The editor ends in close, reached from its finished signal or through
 * settled, which brings the list back and makes a saved item the choice.
 */
#include "wizard/LibraryStep.h"

#include "service/LibraryStore.h"
#include "ui/Palette.h"
#include "ui/RevealInScroll.h"
#include "ui/TextLabel.h"
#include "wizard/LibraryEditor.h"
#include "wizard/OpenEditors.h"
#include "wizard/StepIntro.h"
#include "wizard/WizardSetup.h"

#include <QVBoxLayout>

LibraryStep::LibraryStep(WizardSetup& setup, LibraryStore& library, const LibraryKind& kind, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_library(library)
    , m_kind(kind)
    , m_missing(new TextLabel(kind.texts().missing, 12, QFont::Normal, Palette::amber()))
    , m_list(new LibraryList(kind.texts().empty, kind.texts().add)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new StepIntro(kind.texts().title, kind.texts().detail));
    m_missing->setObjectName(QStringLiteral("missingChoice"));
    m_missing->hide();
    column->addWidget(m_missing);
    column->addWidget(m_list);
    column->addStretch();

    connect(m_list, &LibraryList::selectRequested, this, &LibraryStep::select);
    connect(m_list, &LibraryList::editRequested, this, &LibraryStep::edit);
    connect(m_list, &LibraryList::addRequested, this, [this] { open(m_kind.make(), true); });
    // The braces deduce a single type, so a signal added here needs the same signature as the
    // others.
    for (auto changed : {&LibraryStore::rolesChanged, &LibraryStore::resumesChanged,
                         &LibraryStore::isLoadingChanged, &LibraryStore::hasLoadedChanged})
        connect(&m_library, changed, this, &LibraryStep::showList);
    connect(&m_setup, &WizardSetup::changed, this, &LibraryStep::showList);
    OpenEditors& kept = OpenEditors::of(setup);
    connect(&kept, &OpenEditors::settled, this, &LibraryStep::settled);

    showList();
    if (const std::optional<OpenEditors::Open> left = kept.open(m_kind))
        open(left->item, left->isNew);
    else if (m_library.hasLoaded() && !m_library.isLoading() && m_kind.items(m_library).isEmpty())
        open(m_kind.make(), true);
}

LibraryEditor* LibraryStep::editor() const {
    return m_editor;
}

void LibraryStep::setChoiceAsked(bool asked) {
    m_missing->setVisible(asked);
}

void LibraryStep::showList() {
    const QList<LibraryItem> items = m_kind.items(m_library);
    const std::optional<QUuid> chosen = m_kind.chosen(m_setup.value());
    QList<LibraryList::Item> rows;
    for (const LibraryItem& item : items) {
        const LibraryKind::Row row = m_kind.row(item);
        // With no choice made, chosen is empty and equals no id, so no row is selected.
        rows.append({row.title, row.detail, chosen == LibraryKind::id(item)});
    }
    m_list->setItems(rows);
    // While the library is unloaded or loading, having no rows does not yet mean it is empty.
    m_list->setEmptyTextShown(rows.isEmpty() && m_library.hasLoaded() && !m_library.isLoading());
}

void LibraryStep::select(int index) {
    const QList<LibraryItem> items = m_kind.items(m_library);
    // The items are read anew, so the row's index is checked against the present list.
    if (index >= 0 && index < items.size())
        m_setup.edit([&](SessionSetup& s) { m_kind.choose(s, LibraryKind::id(items.at(index))); });
}

void LibraryStep::edit(int index) {
    const QList<LibraryItem> items = m_kind.items(m_library);
    if (index >= 0 && index < items.size())
        open(items.at(index), false);
}

void LibraryStep::open(const LibraryItem& item, bool isNew) {
    // One editor at a time: a second request is dropped, and the edits in the open one stay.
    if (m_editor)
        return;
    OpenEditors& kept = OpenEditors::of(m_setup);
    kept.keep(item, isNew);
    m_editor = new LibraryEditor(m_library, m_kind, item, isNew, &kept);
    connect(m_editor, &LibraryEditor::finished, this, &LibraryStep::close);
    // Inserted at the list's own position, so the editor appears where the list was, under the
    // intro.
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->indexOf(m_list), m_editor);
    m_editor->show();
    m_list->hide();
    RevealInScroll::later(*m_editor);
}

void LibraryStep::settled(const LibraryKind* kind, const std::optional<QUuid>& saved, bool closes) {
    // The signal names the kind it is about; results for another kind, or with no editor shown
    // here, are ignored.
    if (kind != &m_kind || !m_editor)
        return;
    // Closing ends the editor, with or without an id to choose. Staying open with an id lets it go
    // on with the saved item; staying open without one changes nothing.
    if (closes)
        close(saved);
    else if (saved)
        m_editor->becomeSaved(*saved);
}

void LibraryStep::close(const std::optional<QUuid>& saved) {
    // Otherwise the next step made for this kind would find the editor still kept and open it
    // again.
    OpenEditors::of(m_setup).close(m_kind);
    // Later: the editor may be inside its own handler.
    if (m_editor) {
        m_editor->hide();
        m_editor->disconnect(this);
        m_editor->deleteLater();
        // Cleared at once, because open refuses while this is set and the deferred delete has not
        // run yet.
        m_editor = nullptr;
    }
    m_list->show();
    if (saved)
        m_setup.edit([&](SessionSetup& s) { m_kind.choose(s, *saved); });
}
