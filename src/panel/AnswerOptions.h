#pragma once

#include "model/SessionSetup.h"

#include <QWidget>

class Coach;
class FillButton;
class LibraryStore;
class ModelPicker;
class PlainButton;
class QComboBox;
class SegmentedPicker;

// The answer options the panel shows in a popover while a session runs: the answer's
// structure, length, text size and model, each written straight into the coach's setup
// (from the next answer on), "Rewrite this answer" to ask for the shown question again at
// once, and "Account…" for the settings (settingsRequested; the panel closes the popover
// first). Each time it is shown it refreshes the library's models; the model row shows once
// there are any.
class AnswerOptions : public QWidget {
    Q_OBJECT
public:
    AnswerOptions(Coach& coach, LibraryStore& library, QWidget* parent = nullptr);

Q_SIGNALS:
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Writes the choice at index of an enumeration field into the coach's setup.
    template <typename E> void write(E SessionSetup::*field, int index);
    void showSetup();
    void showModels();
    void showSuggestion();

    Coach& m_coach;
    LibraryStore& m_library;
    QComboBox* m_style;
    SegmentedPicker* m_length;
    SegmentedPicker* m_textSize;
    QWidget* m_modelRow;
    ModelPicker* m_model;
    FillButton* m_rewrite;
    PlainButton* m_account;
};
