#pragma once

#include "app/InterviewGate.h"
#include "platform/UpdateChecker.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class Account;
class SessionModel;

// Owns the update checker for the whole process, publishes whether a check can start, and
// shows the user the checks meant for them. With automatic checks on, it checks in the
// background at creation and then once a day (Clock::instance()), each time through the
// gate. No news interrupts an interview: a background result that comes in while a session
// runs is held, and offered again once the gate lets background checks through.
class AppUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)

public:
    // Shows a result to the user; returns the window that shows it (gone once closed), or
    // null when nothing stays on screen.
    using Presenter = std::function<QObject*(const UpdateChecker::Result&)>;

    static constexpr qint64 backgroundCheckIntervalMs = 24 * 60 * 60 * 1000;

    static AppUpdater& shared();

    InterviewGate& gate() { return m_gate; }
    UpdateChecker& controller() { return *m_controller; }
    bool canCheck() const { return m_canCheck; }

    // A check the user asked for (the menu command, or the service asking for a newer
    // version): its outcome is shown.
    void checkForUpdates() { m_controller->checkForUpdates(); }

    // Keeps background checks out of the model's sessions: from now on the gate follows
    // its running flag, and opens again when the model goes away.
    void followSessions(const SessionModel& model);
    // Answers the service's call for a newer version (Account::updateRequired) with a
    // check the user sees, once the request that met it has failed. One check answers a
    // burst of such calls: a call that comes while that check runs or its result is still on
    // screen is dropped.
    void answerUpdateRequests(Account& account);

    // Shows the user a finished check meant for them; a message box (showUpdateResult)
    // unless replaced. Tests replace it.
    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }

Q_SIGNALS:
    void canCheckChanged();

private:
    AppUpdater();
    void setCanCheck(bool value);
    void scheduleBackgroundCheck();
    // Shows the result unless the gate keeps background news out now; then holds it.
    void offer(const UpdateChecker::Result& result);
    void followGate(bool interviewRunning);
    void answerUpdateRequired();

    InterviewGate m_gate;
    UpdateChecker* m_controller = nullptr;
    bool m_canCheck = false;
    Presenter m_presenter;
    std::optional<UpdateChecker::Result> m_held;
    // The window of the result last shown, while it is open.
    QPointer<QObject> m_onScreen;
};
