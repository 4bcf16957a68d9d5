#include "ServiceFixture.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "service/Account.h"
#include "service/Keychain.h"

ServiceFixture::ServiceFixture()
    : m_service(std::make_unique<FakeService>()) {
    Defaults::setValue(QStringLiteral("updates.automaticChecks"), false);
    Defaults::setValue(QStringLiteral("account.server"), m_service->url().toString());
    Keychain::setStore(&m_keychain);
    Account& account = Account::shared();
    account.setCurrentSessionId(std::nullopt);
    account.clearConfig();
}

ServiceFixture::~ServiceFixture() {
    Account::shared().setCurrentSessionId(std::nullopt);
    // Back to an empty keyring of its own, never the user's.
    static MemorySecretStore idle;
    idle.clear();
    Keychain::setStore(&idle);
    Defaults::remove(QStringLiteral("account.server"));
}

void ServiceFixture::signIn(const QString& email, int expiresInSeconds) {
    Account::Tokens tokens;
    tokens.access = m_service->issueAccessToken(email);
    tokens.refresh = m_service->issueRefreshToken(email);
    tokens.expiresAt = Clock::instance().now().addSecs(expiresInSeconds);
    tokens.email = email;
    Account::shared().saveTokens(tokens);
}
