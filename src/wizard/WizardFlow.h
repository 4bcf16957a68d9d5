#pragma once

#include "wizard/WizardSetup.h"
#include "wizard/WizardStep.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

class Account;
class LibraryStore;
class SessionModel;

// The rules of the new-session wizard, without its pixels: the setup being edited and the
// current step, the order of the steps for the session's kind, when the user may go on,
// Return and Escape, the consent before the first live interview, the drafts and the start.
//
// It opens on the stored draft (or the last setup) and stores the draft after every change
// of the setup or the step. Once closed, however that happened, it writes nothing any more:
// a step's late reply that changes the setup then stays in memory. All on the main thread.
class WizardFlow : public QObject {
    Q_OBJECT
public:
    // Starts the session of the setup; true when it runs.
    using StartFunction = std::function<QCoro::Task<bool>(SessionSetup)>;
    // How a step's chip is drawn: the current step, a step before it, or one after it (every
    // chip while the current step is not in the list in force).
    enum class ChipState { current, before, after };

    static inline const QString liveNoticeKey = QStringLiteral("liveNotice.accepted.2026-12-03");

    WizardFlow(SessionModel& session, Account& account, LibraryStore& library, StartFunction onStart,
               QObject* parent = nullptr);
    ~WizardFlow() override;

    WizardSetup& setup() { return m_setup; }
    const SessionSetup& value() const { return m_setup.value(); }
    WizardStep step() const { return m_step; }
    // The steps in force, in order: they follow the setup's kind at once.
    const QList<WizardStep>& steps() const;
    ChipState chipState(WizardStep step) const;

    // Whether the current step holds what it asks for: a role or resume the library holds,
    // a question list with a line.
    bool canAdvance() const;
    bool isNextEnabled() const;
    // Start came back to the current step for the choice it lacks (a mock interview from a
    // link has no resume yet), and the choice is still missing.
    bool isChoiceAsked() const;
    bool isStarting() const { return m_starting; }
    bool isClosed() const { return m_closed; }
    // The library's last error, shown while signed in.
    std::optional<QString> footerError() const;

    // The sheet appeared: refreshes the library, and starts the sound check when it opens
    // on that step.
    void open();
    // Back (-1) and Next (+1) through the steps in force; nothing past either end.
    void move(int offset);
    // Return: Next where it is usable, Start on the sound check.
    void pressReturn();
    // Start: asks for the consent first before the first live interview.
    void startPressed();
    // "I understand, start".
    void acceptLiveNotice();
    // Cancel and Escape: forgets the draft and asks to close.
    void cancel();
    // The sheet went away, however it was closed: stops the sound check; the draft stays,
    // with the editors left open.
    void close();

    static bool liveNoticeAccepted();

Q_SIGNALS:
    // The current step or the steps in force (the kind) changed.
    void stepChanged();
    // Something the footer shows changed: the step, what it holds, the sign-in, the
    // library, the start.
    void footerChanged();
    // Show the consent before the first live interview.
    void liveNoticeRequested();
    // Close the sheet: cancelled, or the session runs.
    void dismissRequested();

private:
    void setStep(WizardStep step);
    void setStarting(bool starting);
    void setupChanged(const SessionSetup& previous);
    void saveDraft();
    void applyRoleResume();
    void startSession();
    // Goes back to the step of a choice Start lacks.
    void askFor(WizardStep step);
    void startSoundCheck();
    void stopSoundCheck();
    void finish();
    static QCoro::Task<void> runStart(QPointer<WizardFlow> flow, StartFunction onStart, SessionSetup setup,
                                      std::shared_ptr<quint64> ownRevision);

    SessionModel& m_session;
    Account& m_account;
    LibraryStore& m_library;
    StartFunction m_onStart;
    WizardSetup m_setup;
    WizardStep m_step;
    bool m_starting = false;
    bool m_closed = false;
    bool m_opened = false;
    // The step Start last came back to for a missing choice.
    std::optional<WizardStep> m_askedAt;
    // The open editors as last written to the draft.
    QJsonObject m_savedEditors;
    // The draft revision of this wizard's last write: what it may remove after a start.
    std::shared_ptr<quint64> m_ownRevision;
};
