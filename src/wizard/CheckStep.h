#pragma once

#include <QWidget>

class LevelRow;
class SessionModel;
class TextLabel;
class WizardButton;

// The sound check, the wizard's last step: one level bar for the microphone and, for a live
// interview, one for the call audio. While the engine's check runs it says what Start will do;
// otherwise it shows the engine's status. While a check or a session is starting, that status
// is its progress, in the secondary colour and without "Try again"; after a failure it is
// amber with "Try again" (after a plain stop, "Ready" in the secondary colour, with "Try
// again"). The wizard starts and stops the check; the step only shows it and offers the retry.
class CheckStep : public QWidget {
    Q_OBJECT
public:
    CheckStep(SessionModel& session, bool includeCallAudio, QWidget* parent = nullptr);

    // The wizard's start runs (from Start until its outcome).
    void setStarting(bool starting);

    // How the status line shows, while the check does not run.
    struct StatusLook {
        bool amber = false;
        bool retry = false;
        bool operator==(const StatusLook&) const = default;
    };
    // underWay: a check or a session is starting.
    static StatusLook statusLook(bool underWay, const QString& status);

private:
    void showState();

    SessionModel& m_session;
    bool m_includeCallAudio;
    bool m_starting = false;
    LevelRow* m_mic;
    LevelRow* m_call = nullptr;
    QWidget* m_hint;
    TextLabel* m_status;
    WizardButton* m_retry;
};
