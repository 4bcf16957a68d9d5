#pragma once

#include "FakeService.h"
#include "MemorySecretStore.h"

#include "service/Account.h"

#include <QString>
#include <memory>

// A test's own fake service, keyring and account: "account.server" points at the fake,
// tokens live in memory and automatic update checks are off.
// Construct it after TestEnv::reset() in init(); destroy it in cleanup().
class ServiceFixture {
public:
    ServiceFixture();
    ~ServiceFixture();

    FakeService& service() { return *m_service; }
    MemorySecretStore& keychain() { return m_keychain; }

    // Stores tokens the fake service issued, as a finished sign-in would.
    void signIn(const QString& email = QStringLiteral("ada@example.com"), int expiresInSeconds = 3600);
    // Tokens the fake service issued for its own address, as a sign-in there gets them.
    Account::Tokens issueTokens(const QString& email = QStringLiteral("ada@example.com"),
                                int expiresInSeconds = 3600);

    // From now on the auth service answers a refresh only after ms of real time, with
    // fresh tokens for the e-mail.
    void slowDownRefreshes(int ms, const QString& email = QStringLiteral("ada@example.com"));

private:
    std::unique_ptr<FakeService> m_service;
    MemorySecretStore m_keychain;
};
