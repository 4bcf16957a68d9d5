#pragma once

#include "platform/Detach.h"
#include "service/Account.h"

#include <QCoroTask>
#include <optional>

// The account's inner state and steps, which no window ever calls, for the tests that
// check them. Nothing outside tests reaches these.
class AccountTestSeam {
public:
    explicit AccountTestSeam(Account& account)
        : m_account(account) {}

    // As at the start of a new process: nothing in memory, the keyring read again (the
    // shared account outlives each test's keyring and service).
    void restart() {
        m_account.m_refreshTask.reset();
        m_account.m_config.reset();
        m_account.m_currentSessionId.reset();
        m_account.m_tokens.reset();
        ++m_account.m_signIn;
        m_account.setEmail(QString());
        m_account.restore();
    }

    // The tokens the account holds in memory.
    std::optional<Account::Tokens> tokens() const { return m_account.m_tokens; }
    // A sign-in's storing: the keyring first, then memory and the e-mail.
    QCoro::Task<void> saveTokens(Account::Tokens tokens) { return m_account.saveTokens(std::move(tokens)); }
    QCoro::Task<std::optional<Account::Tokens>> loadTokens() { return m_account.loadTokens(); }

private:
    Account& m_account;
};
