#pragma once

#include <QWidget>

class Coach;
class FillButton;
class QShortcut;
class SessionModel;
class TextLabel;

// The bottom block of the live panel: the engine's status line, the mock interview's Repeat
// and Next, "Answer now" in a live session, and Start/Stop, Clear and "On top". Each control
// calls one operation of the session engine or its coach, or writes one published value; the
// block shows only what they publish.
//
// Shortcuts, while the panel's window is active, none of them repeating while a key is held:
// Ctrl+Return (and keypad Enter) presses Next in a running mock interview and "Answer now" in
// a running live session; Ctrl+Shift+Space presses Start/Stop. A press that comes while the
// operation it would start is still under way (a start or stop, a follow-up being fetched) does
// nothing.
class PanelSessionControls : public QWidget {
    Q_OBJECT
public:
    PanelSessionControls(SessionModel& session, Coach& coach, QWidget* parent = nullptr);

    // What the shortcuts and buttons do, each only where its button would take the press.
    void toggleSession();
    void nextQuestion();
    void answerNow();
    void repeatQuestion();
    // Ctrl+Return: Next or "Answer now", whichever the session shows.
    void pressPrimary();

private:
    void showRunning();
    void showStartStop();
    void showMockRow();
    void showRepeat();
    void showClear();
    void showKeepOnTop();
    QShortcut* shortcut(const QKeySequence& keys, void (PanelSessionControls::*action)());

    SessionModel& m_session;
    Coach& m_coach;
    TextLabel* m_status;
    QWidget* m_mockRow;
    FillButton* m_repeat;
    FillButton* m_next;
    FillButton* m_answerNow;
    FillButton* m_startStop;
    FillButton* m_clear;
    FillButton* m_keepOnTop;
};
