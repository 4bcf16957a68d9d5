/*
 * Arranges the editor's buttons and error text and passes clicks on as signals, leaving their
 * meaning to the owner. The Save button depends on two stored flags, and both setters go through
 * refresh, so they can be called in any order.
 */
#include "wizard/EditorButtons.h"

#include "ui/Palette.h"
#include "ui/TextLabel.h"
#include "wizard/WizardButton.h"

#include <QHBoxLayout>

EditorButtons::EditorButtons(QWidget* parent)
    : QWidget(parent)
    , m_delete(new WizardButton(QStringLiteral("Delete"), this))
    , m_error(new TextLabel({}, 11, QFont::Normal, Palette::rose(), this))
    , m_cancel(new WizardButton(QStringLiteral("Cancel"), this))
    , m_save(new WizardButton(QStringLiteral("Save"), this)) {
    m_error->setMaxLines(2);
    m_error->hide();
    m_delete->hide();
    // A destructive action reads in the colour of errors.
    QPalette destructive = m_delete->palette();
    destructive.setColor(QPalette::ButtonText, Palette::rose());
    m_delete->setPalette(destructive);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_delete);
    row->addWidget(m_error, 1);
    // Takes up the free width while the error is hidden, which keeps Cancel and Save at the
    // trailing edge.
    row->addStretch();
    row->addWidget(m_cancel);
    row->addWidget(m_save);

    connect(m_delete, &QPushButton::clicked, this, &EditorButtons::deleteClicked);
    connect(m_cancel, &QPushButton::clicked, this, &EditorButtons::cancelClicked);
    connect(m_save, &QPushButton::clicked, this, &EditorButtons::saveClicked);
}

void EditorButtons::setSaving(bool saving) {
    m_saving = saving;
    refresh();
}

// No value clears and hides the label; an empty string counts as an error and leaves the label
// visible.
void EditorButtons::setError(const std::optional<QString>& error) {
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void EditorButtons::setCanSave(bool canSave) {
    m_canSave = canSave;
    refresh();
}

void EditorButtons::setDeletable(bool deletable) {
    m_delete->setVisible(deletable);
}

// Save is enabled only when no save runs and saving is allowed, so ending a save does not enable
// it for an item that can't be saved.
void EditorButtons::refresh() {
    m_save->setText(m_saving ? QStringLiteral("Saving…") : QStringLiteral("Save"));
    m_save->setEnabled(!m_saving && m_canSave);
}
