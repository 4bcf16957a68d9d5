#pragma once

#include <QWidget>

class BusySpinner;
class LibraryStore;
class QCheckBox;
class QSpinBox;
class QuestionList;
class QuestionsFlow;
class ReadinessLine;
class SegmentedPicker;
class TextLabel;
class WizardButton;
class WizardSetup;

// The wizard's "Questions" step of a mock interview: the role's practice progress, where the
// questions come from ("Suggested" or "My own list"), fetching suggested questions, the list
// itself in the question list editor, and the two mock options. The rules are QuestionsFlow's;
// this view lays them out and forwards the user's actions.
//
//   auto* step = new QuestionsStep(setup, library);
//
// It edits the setup's question source, question text, question count, follow-ups and
// reading aloud, and follows the setup's changes in place. Made anew each time the step is
// shown; right after it is made it fetches an empty suggested list, or loads the progress
// line for a list that is already there.
class QuestionsStep : public QWidget {
    Q_OBJECT
public:
    QuestionsStep(WizardSetup& setup, LibraryStore& library, QWidget* parent = nullptr);

    QuestionsFlow& flow() const { return *m_flow; }
    QuestionList* list() const { return m_list; }

private:
    void showState();

    WizardSetup& m_setup;
    QuestionsFlow* m_flow;
    ReadinessLine* m_readiness;
    SegmentedPicker* m_source;
    QWidget* m_suggested;
    QSpinBox* m_count;
    WizardButton* m_fetch;
    BusySpinner* m_spinner;
    QWidget* m_ownList;
    TextLabel* m_error;
    QuestionList* m_list;
    TextLabel* m_listCount;
    QCheckBox* m_followUps;
    QCheckBox* m_readAloud;
};
