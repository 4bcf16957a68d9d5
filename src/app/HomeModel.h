#pragma once

#include "model/SessionSetup.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

class LibraryStore;
class SessionModel;
class SessionStore;
class Windows;

// What the signed-in home window does besides drawing: which saved session is selected, the
// refresh that runs each time the signed-in content really appears (permissions, draft,
// library, claim, sync, prune), the refresh after an account change, the mock-interview link,
// and the start of a session from the wizard. The refresh selects the session the engine is
// still saving (the window reopens before the save), else the one saved last, else the newest. Following the
// session saved last is the sessions pane's (SessionSelection); HomeView keeps the two selections in step.
// HomeView lays out and binds; the rules are here, tested without pixels.
//
// Only while the content is shown (appear() … disappear()) do the handlers act, and the
// refresh and links only while no session runs or starts. One refresh runs at a time: a
// request while one runs waits for it; one that is cancelled by disappear() changes nothing
// more, and the next waits until its last awaited step has answered. Main thread only.
class HomeModel : public QObject {
    Q_OBJECT
public:
    HomeModel(SessionModel& session, Windows& windows, SessionStore& store, LibraryStore& library,
              QObject* parent = nullptr);
    ~HomeModel() override;

    std::optional<QUuid> selection() const { return m_selection; }
    void setSelection(const std::optional<QUuid>& id);

    // The signed-in content was really shown (not a restore from minimised): the refresh on
    // show runs.
    void appear();
    // It went away (sign-out, the window closed): a refresh under way changes nothing more.
    void disappear();
    bool isShown() const { return m_shown; }
    // The signed-in account changed while the content is shown: selection none, then the
    // library, claim, sync and prune steps again.
    void accountChanged();
    // Whether a refresh is under way.
    bool isRefreshing() const { return m_running; }

    // A link opened in the application. A mock-interview link prepares the wizard's draft for
    // that role at the questions step and asks for a fresh wizard; anything else, or a link
    // while the content is not shown or a session runs, is ignored and logged without its
    // query.
    void openLink(const QString& link);

    // Starts a session with the setup, unless a session runs, starts or stops (then false and
    // nothing changes). On a running start the panel opens and the home window closes.
    // Whether the session runs.
    QCoro::Task<bool> startSession(SessionSetup setup);

    // Whether a session runs or is starting: the refresh and links wait for the home window
    // the next time it appears.
    bool isSessionBusy() const;

Q_SIGNALS:
    void selectionChanged();
    // The refresh found permissions missing: the permissions sheet should open.
    void permissionsWanted();
    // A stored draft should reopen in the wizard (the refresh found one).
    void wizardWanted();
    // A link stored a new draft: an open wizard closes (without its Cancel) and a fresh one
    // opens from the draft.
    void freshWizardWanted();

private:
    enum class Chain { onShow, afterAccountChange };

    void request(Chain chain);
    QCoro::Task<void> run(Chain chain, quint64 generation);
    bool isCurrent(quint64 generation) const { return m_shown && generation == m_generation; }
    void selectFirstIfNone();

    SessionModel& m_session;
    Windows& m_windows;
    SessionStore& m_store;
    LibraryStore& m_library;
    std::optional<QUuid> m_selection;
    bool m_shown = false;
    bool m_running = false;
    std::optional<Chain> m_pending;
    quint64 m_generation = 0;
};
