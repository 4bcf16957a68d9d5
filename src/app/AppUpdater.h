#pragma once

#include "app/InterviewGate.h"
#include "platform/UpdateChecker.h"

#include <QObject>

// Owns the update checker for the whole process and publishes whether a check can start.
class AppUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)

public:
    static AppUpdater& shared();

    InterviewGate& gate() { return m_gate; }
    UpdateChecker& controller() { return *m_controller; }
    bool canCheck() const { return m_canCheck; }

    // A check the user asked for (the menu command, or the service asking for a newer
    // version): its outcome is shown.
    void checkForUpdates() { m_controller->checkForUpdates(); }

Q_SIGNALS:
    void canCheckChanged();

private:
    AppUpdater();
    void setCanCheck(bool value);

    InterviewGate m_gate;
    UpdateChecker* m_controller = nullptr;
    bool m_canCheck = false;
};
