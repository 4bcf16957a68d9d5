#pragma once

#include <QWidget>
#include <optional>

class TextLabel;
class WizardButton;

// The button bar of the role and resume editors: "Delete" (only for an item that exists),
// the last error, then "Cancel" and "Save" at the trailing edge. While a save runs the last
// button reads "Saving…" and is disabled; "Cancel" and "Delete" stay usable, and the editor
// decides what a second request means. No button acts on Return.
class EditorButtons : public QWidget {
    Q_OBJECT
public:
    explicit EditorButtons(QWidget* parent = nullptr);

    void setSaving(bool saving);
    void setError(const std::optional<QString>& error);
    void setCanSave(bool canSave);
    // Whether "Delete" is offered.
    void setDeletable(bool deletable);

    WizardButton* deleteButton() const { return m_delete; }
    WizardButton* cancelButton() const { return m_cancel; }
    WizardButton* saveButton() const { return m_save; }

Q_SIGNALS:
    void deleteClicked();
    void cancelClicked();
    void saveClicked();

private:
    void refresh();

    WizardButton* m_delete;
    TextLabel* m_error;
    WizardButton* m_cancel;
    WizardButton* m_save;
    bool m_saving = false;
    bool m_canSave = true;
};
