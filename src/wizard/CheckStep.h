#pragma once

#include <QWidget>

class LevelRow;
class SessionModel;
class TextLabel;
class WizardButton;

// The sound check, the wizard's last step: one level bar for the microphone and, for a live
// interview, one for the call audio. While the engine's check runs it says what Start will do;
// otherwise it shows the engine's status (amber unless "Ready") and "Try again". The wizard
// starts and stops the check; the step only shows it and offers the retry.
class CheckStep : public QWidget {
    Q_OBJECT
public:
    CheckStep(SessionModel& session, bool includeCallAudio, QWidget* parent = nullptr);

private:
    void showState();

    SessionModel& m_session;
    bool m_includeCallAudio;
    LevelRow* m_mic;
    LevelRow* m_call = nullptr;
    QWidget* m_hint;
    TextLabel* m_status;
    WizardButton* m_retry;
};
