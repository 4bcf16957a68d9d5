/*
 * Points the process-wide settings, secret store and account at a fake service and a keyring in
 * memory, and on destruction leaves an empty store in their place. Tokens come from the fake
 * service itself, both for signIn() and for the delayed refresh replies. Because the state belongs
 * to the process, two fixtures alive at once would replace each other's address and store.
 */
#include "ServiceFixture.h"

#include "AccountTestSeam.h"
#include "RunTask.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Network.h"
#include "service/Account.h"
#include "service/Keychain.h"

#include <QJsonObject>

ServiceFixture::ServiceFixture()
    : m_service(std::make_unique<FakeService>()) {
    Defaults::setValue(QStringLiteral("updates.automaticChecks"), false);
    Defaults::setValue(QStringLiteral("account.server"), m_service->url().toString());
    // The address and the store are set before the restart, so that whatever the account reads
    // while restarting comes from this fixture.
    Keychain::setStore(&m_keychain);
    AccountTestSeam(Account::shared()).restart();
}

ServiceFixture::~ServiceFixture() {
    Account::shared().setCurrentSessionId(std::nullopt);
    m_keychain.release();
    // Back to an empty keyring of its own, never the user's.
    static MemorySecretStore idle;
    // The same store serves each later teardown, so it is emptied before it is used again.
    idle.clear();
    Keychain::setStore(&idle);
    Defaults::remove(QStringLiteral("account.server"));
}

Account::Tokens ServiceFixture::issueTokens(const QString& email, int expiresInSeconds) {
    Account::Tokens tokens;
    tokens.access = m_service->issueAccessToken(email);
    tokens.refresh = m_service->issueRefreshToken(email);
    // A negative number of seconds gives tokens that have already expired.
    tokens.expiresAt = Clock::instance().now().addSecs(expiresInSeconds);
    tokens.email = email;
    tokens.origin = Network::origin(m_service->url());
    return tokens;
}

void ServiceFixture::signIn(const QString& email, int expiresInSeconds) {
    // Blocks until the tokens are stored and rethrows an error from saving them.
    runTask(AccountTestSeam(Account::shared()).saveTokens(issueTokens(email, expiresInSeconds)));
}

void ServiceFixture::slowDownRefreshes(int ms, const QString& email) {
    m_service->on("POST", QStringLiteral("/auth/v1/token"),
                  FakeReply::handler([this, ms, email](const FakeRequest&) {
                      const Account::Tokens fresh = issueTokens(email);
                      QJsonObject reply;
                      reply.insert(QStringLiteral("access_token"), fresh.access);
                      reply.insert(QStringLiteral("refresh_token"), fresh.refresh);
                      // Matches the default lifetime in issueTokens(), so the reply and the tokens
                      // agree.
                      reply.insert(QStringLiteral("expires_in"), 3600);
                      return FakeReply::json(200, reply).delayed(ms);
                  }));
}
