#include "app/LinkInbox.h"

#include "app/MockLink.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"
#include "service/Account.h"

LinkInbox::LinkInbox(Account& account, QObject* parent)
    : QObject(parent)
    , m_account(account) {
    connect(&m_account, &Account::isRestoringChanged, this, &LinkInbox::dropIfSignedOut);
    connect(&m_account, &Account::keyringUnansweredChanged, this, &LinkInbox::dropIfSignedOut);
}

LinkInbox& LinkInbox::shared() {
    static LinkInbox inbox(Account::shared());
    return inbox;
}

bool LinkInbox::start(SingleInstance& instance, const QStringList& arguments) {
    if (instance.claim(arguments) == SingleInstance::Claim::handedOver)
        return false;
    connect(&instance, &SingleInstance::argumentsReceived, this,
            [this](const QStringList& later) { receive(later, From::laterStart); });
    receive(arguments, From::thisStart);
    return true;
}

void LinkInbox::receive(const QStringList& arguments, From from) {
    for (const QString& argument : arguments.mid(1))
        if (MockLink::looksLikeLink(argument))
            m_link = argument;
    if (from == From::laterStart)
        Q_EMIT activationRequested();
    dropIfSignedOut();
    if (!m_link)
        return;
    Q_EMIT linkArrived();
    // Only the start's own link waits for the home window; a later one is for the window
    // that is up now.
    if (m_link && from == From::laterStart) {
        klog("link not opened while no home window is ready for it: %s",
             qPrintable(MockLink::withoutQuery(*m_link)));
        m_link.reset();
    }
}

std::optional<QString> LinkInbox::take() {
    return std::exchange(m_link, std::nullopt);
}

void LinkInbox::dropIfSignedOut() {
    // Not while who is signed in is still unknown (the keyring is read, or did not answer).
    if (!m_link || m_account.isRestoring() || m_account.keyringUnanswered() || m_account.isSignedIn())
        return;
    klog("link dropped while signed out: %s", qPrintable(MockLink::withoutQuery(*m_link)));
    m_link.reset();
}
