/*
 * Derives the screen on each call from the account's flags and one latch, m_graceOver. The latch
 * is set once no restore runs or the timer fires, whichever comes first. Nothing clears it, so a
 * later restore shows signIn at once.
 */
#include "app/HomeGate.h"

#include "platform/Clock.h"
#include "service/Account.h"

HomeGate::HomeGate(Account& account, QObject* parent)
    : QObject(parent)
    , m_account(account) {
    connect(&m_account, &Account::isRestoringChanged, this, [this] {
        if (!m_account.isRestoring())
            m_graceOver = true;
        Q_EMIT changed();
    });
    connect(&m_account, &Account::keyringUnansweredChanged, this, &HomeGate::changed);
    if (m_account.isRestoring())
        Clock::instance().schedule(keyringGraceMs, this, [this] { endGrace(); });
    else
        m_graceOver = true;
}

HomeGate::Screen HomeGate::screen() const {
    if (m_account.isRestoring())
        return m_graceOver ? Screen::signIn : Screen::none;
    if (m_account.keyringUnanswered() || !m_account.isSignedIn())
        return Screen::signIn;
    return Screen::signedIn;
}

void HomeGate::endGrace() {
    // A timer that fires after the restore ended has nothing left to announce.
    if (m_graceOver)
        return;
    m_graceOver = true;
    Q_EMIT changed();
}
