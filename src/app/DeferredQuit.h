#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

class SessionModel;

// Every way of asking the program to quit ends here (the menu's Quit, closing the home
// window, a termination signal, the end of the desktop session), so that a quit never loses
// an interview: while a session runs, or a stop is still waiting for late text or saving,
// the quit waits for SessionModel::finish() and only then ends the program. Another request
// meanwhile is ignored. With nothing to finish, the program ends at once.
class DeferredQuit : public QObject {
    Q_OBJECT
    // A quit waits for the session to finish.
    Q_PROPERTY(bool isPending READ isPending NOTIFY isPendingChanged)

public:
    // end: what ends the program; QCoreApplication::exit(0) unless given.
    explicit DeferredQuit(SessionModel* model, std::function<void()> end = {}, QObject* parent = nullptr);

    void request();
    bool isPending() const { return m_pending; }

Q_SIGNALS:
    void isPendingChanged();
    // The program is going to end, now or once the session has finished: from here on it
    // takes nothing new in (a later start becomes the running program instead).
    void quitting();
    // The session has finished (or there was none) and the program ends now.
    void ending();

private:
    QCoro::Task<void> finishThenEnd(QPointer<SessionModel> model);
    void end();

    QPointer<SessionModel> m_model;
    std::function<void()> m_end;
    bool m_pending = false;
    bool m_quitting = false;
};
