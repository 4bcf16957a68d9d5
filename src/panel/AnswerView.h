#pragma once

#include <QWidget>

class BusySpinner;
class Coach;
class FillButton;
class PlainButton;
class PrompterLines;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class RatingRow;
class SessionModel;
class TextLabel;

// The panel's answer tab: the coach's suggested answer as read-along prompter lines with the
// rating row under them, the question it answers, a spinner while it streams and a button
// that hides it; the error that stopped an answer; "Writing your answer…" until the first
// words come. Without a suggestion, a hint and the last thing the interviewers said.
//
// Everything shown is read from the session and its coach as they change; the view's only
// action of its own is hiding the answer. "Open Settings", under an error the settings can
// mend, asks the panel to present its settings (settingsRequested).
class AnswerView : public QWidget {
    Q_OBJECT
public:
    explicit AnswerView(SessionModel& session, QWidget* parent = nullptr);

Q_SIGNALS:
    void settingsRequested();

private:
    void refresh();
    void refreshHeard();

    SessionModel& m_session;
    Coach& m_coach;

    QStackedLayout* m_forms;
    // Without a suggestion.
    QWidget* m_emptyForm;
    TextLabel* m_hint;
    TextLabel* m_heard;
    // With one.
    QScrollArea* m_suggestionScroll;
    QWidget* m_suggestionForm;
    TextLabel* m_question;
    BusySpinner* m_spinner;
    PlainButton* m_hide;
    QStackedWidget* m_body;
    QWidget* m_errorPage;
    TextLabel* m_error;
    FillButton* m_openSettings;
    QWidget* m_linesPage;
    PrompterLines* m_lines;
    RatingRow* m_rating;
    QWidget* m_writingPage;
};
