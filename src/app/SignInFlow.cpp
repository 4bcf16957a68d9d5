/*
 * Runs the sign-in in two steps: sendCode has a code sent to the typed address, and verify checks
 * the code against the address it went to. Each run takes a new number from m_generation;
 * cancelling or going back raises it too, so a late reply finds itself out of date and changes
 * nothing. Neither step starts while another run is busy or before the keyring has answered.
 */
#include "app/SignInFlow.h"

#include "model/Error.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Detach.h"
#include "platform/Publish.h"
#include "service/Account.h"

#include <QPointer>

SignInFlow::SignInFlow(Account& account, QObject* parent)
    : QObject(parent)
    , m_account(account) {
    connect(&m_account, &Account::isRestoringChanged, this, &SignInFlow::keyringChanged);
    connect(&m_account, &Account::keyringUnansweredChanged, this, &SignInFlow::keyringChanged);
    connect(&m_account, &Account::keyringErrorChanged, this, &SignInFlow::keyringChanged);
    connect(&m_account, &Account::isKeepingSignInChanged, this, &SignInFlow::followKeeping);
}

SignInFlow::~SignInFlow() {
    // m_keepingTimer holds a value only while a call is pending: it is emptied when the timer
    // fires and when it is cancelled.
    if (m_keepingTimer)
        Clock::instance().cancel(*m_keepingTimer);
}

SignInFlow::Keyring SignInFlow::keyring() const {
    // Reading comes first, so a new attempt hides how the last one ended. The error text only
    // tells the two unanswered states apart.
    if (m_account.isRestoring())
        return Keyring::reading;
    if (!m_account.keyringUnanswered())
        return Keyring::answered;
    return m_account.keyringError().isEmpty() ? Keyring::unanswered : Keyring::failed;
}

QString SignInFlow::keyringError() const {
    return m_account.keyringError();
}

void SignInFlow::readKeyringAgain() {
    if (keyring() == Keyring::unanswered || keyring() == Keyring::failed)
        m_account.readStoredSignInAgain();
}

void SignInFlow::followKeeping() {
    if (m_keepingTimer)
        Clock::instance().cancel(*std::exchange(m_keepingTimer, std::nullopt));
    if (m_account.isKeepingSignIn()) {
        // The wait is announced only once keeping has lasted keyringGraceMs; if it ends sooner,
        // the next call cancels the timer and the user sees no notice.
        m_keepingTimer = Clock::instance().schedule(keyringGraceMs, this, [this] {
            m_keepingTimer.reset();
            publish(this, m_waitingForKeyring, true, &SignInFlow::waitingForKeyringChanged);
        });
        return;
    }
    publish(this, m_waitingForKeyring, false, &SignInFlow::waitingForKeyringChanged);
}

// Once the code is sent, edits pass even during a verify, which works with m_sentTo and not with
// this field.
void SignInFlow::setEmail(const QString& email) {
    // The address a running send names stays what the user sees being sent.
    if (m_busy && !m_codeSent)
        return;
    publish(this, m_email, email, &SignInFlow::emailChanged);
}

void SignInFlow::setCode(const QString& code) {
    publish(this, m_code, code, &SignInFlow::codeChanged);
}

bool SignInFlow::canSendCode() const {
    return !m_busy && keyring() == Keyring::answered && m_email.trimmed().contains(QLatin1Char('@'));
}

bool SignInFlow::canVerify() const {
    // Blanks around the code do not count towards the length, and verify() sends it without them.
    return !m_busy && keyring() == Keyring::answered && m_code.trimmed().size() >= minimumCodeLength;
}

void SignInFlow::sendCode() {
    if (m_codeSent || !canSendCode())
        return;
    const QString address = m_email.trimmed();
    setMessage(std::nullopt);
    setBusy(true);
    m_sending = std::make_shared<Cancellation>();
    // The raised number makes this run the current one, and the shared Cancellation lets
    // cancelSending() reach it while it waits.
    detach(this, runSend(address, ++m_generation, m_sending));
}

void SignInFlow::cancelSending() {
    if (!canCancelSending())
        return;
    // The reply, if one still comes, belongs to nobody now.
    ++m_generation;
    // The number is raised by now, so a run that this call wakes shows no error for its own
    // cancelling.
    if (m_sending)
        m_sending->cancel();
    setMessage(std::nullopt);
    setBusy(false);
}

void SignInFlow::verify() {
    if (!m_codeSent || !canVerify())
        return;
    setMessage(std::nullopt);
    setBusy(true);
    detach(this, runVerify(m_sentTo, m_code.trimmed(), ++m_generation));
}

// Leaves m_email as it is, so the user can correct the address instead of typing it anew.
void SignInFlow::useDifferentEmail() {
    // A reply still on its way belongs to the step the user left.
    ++m_generation;
    setCodeSent(false, QString());
    setCode(QString());
    setMessage(std::nullopt);
    setBusy(false);
}

// The address comes by value: a reference could dangle once the coroutine is suspended.
QCoro::Task<void> SignInFlow::runSend(QString address, quint64 generation,
                                      std::shared_ptr<Cancellation> sending) {
    QPointer<SignInFlow> self(this);
    std::optional<QString> failure;
    try {
        co_await m_account.sendCode(address, sending);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // self is tested first, because isCurrent() needs a living object. An outdated run leaves busy
    // alone, as it may now belong to a newer run.
    if (!self || !isCurrent(generation))
        co_return;
    if (failure) {
        setMessage(failure);
    } else {
        // The step changes before the signal, so whoever moves the focus finds codeSent already
        // set.
        setCodeSent(true, address);
        Q_EMIT codeFieldWanted();
    }
    setBusy(false);
}

QCoro::Task<void> SignInFlow::runVerify(QString address, QString code, quint64 generation) {
    QPointer<SignInFlow> self(this);
    std::optional<QString> failure;
    try {
        co_await m_account.verify(address, code);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self || !isCurrent(generation))
        co_return;
    // Success only clears busy; the step and the typed code stay as they are.
    if (failure)
        setMessage(failure);
    setBusy(false);
}

void SignInFlow::setBusy(bool busy) {
    publish(this, m_busy, busy, &SignInFlow::busyChanged);
}

void SignInFlow::setMessage(const std::optional<QString>& message) {
    publish(this, m_message, message, &SignInFlow::messageChanged);
}

void SignInFlow::setCodeSent(bool sent, const QString& address) {
    // The address is compared as well, so a different one is announced even if the step stays the
    // same.
    if (m_codeSent == sent && m_sentTo == address)
        return;
    m_codeSent = sent;
    m_sentTo = address;
    Q_EMIT codeSentChanged();
}
