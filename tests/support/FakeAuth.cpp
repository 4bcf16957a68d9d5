/*
 * Issues, checks and withdraws the tokens of the fake auth service, held in two hashes keyed by
 * token text. Each sign-in has a number that its access and refresh tokens carry; refresh() passes
 * it on to the new pair, and logOut() removes whatever bears it. Expiry is judged when an access
 * token is looked up, so expired entries stay in the hash until a logout or revokeAll().
 */
#include "FakeAuth.h"

#include "platform/Clock.h"

#include <QRandomGenerator>

namespace {
// bytes must be a multiple of four, because whole 32-bit words are filled: 24 bytes are 6 words
// and give 48 hex digits.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}
} // namespace

// Padded to six digits: a drawn 42 becomes "000042".
FakeAuth::FakeAuth()
    : m_code(
          QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'))) {}

QString FakeAuth::newAccess(const QString& email, quint64 signIn, QDateTime* expiresAt) {
    const QString token = QStringLiteral("fake-access.") + randomHex(24);
    const QDateTime expiry = Clock::instance().now().addSecs(m_lifetime);
    // The lifetime is stored with the token, so a later setTokenLifetime() affects new tokens
    // only.
    m_access.insert(token, Access{email, signIn, m_lifetime, &Clock::instance(), expiry});
    if (expiresAt)
        *expiresAt = expiry;
    return token;
}

QString FakeAuth::newRefresh(const QString& email, quint64 signIn) {
    const QString token = QStringLiteral("fake-refresh.") + randomHex(24);
    m_refresh.insert(token, Refresh{email, signIn});
    return token;
}

FakeAuth::Grant FakeAuth::grant(const QString& email, quint64 signIn) {
    Grant result;
    QDateTime expiresAt;
    result.accessToken = newAccess(email, signIn, &expiresAt);
    result.refreshToken = newRefresh(email, signIn);
    result.expiresIn = m_lifetime;
    result.expiresAt = expiresAt.toSecsSinceEpoch();
    result.email = email;
    return result;
}

FakeAuth::Grant FakeAuth::signIn(const QString& email) {
    return grant(email.toLower(), ++m_nextSignIn);
}

std::optional<FakeAuth::Grant> FakeAuth::refresh(const QString& refreshToken) {
    const auto it = m_refresh.constFind(refreshToken);
    if (it == m_refresh.constEnd())
        return std::nullopt;
    // Copied before the erase, which invalidates the iterator.
    const Refresh old = *it;
    m_refresh.erase(it);
    // The sign-in number stays the same, so logging out with the new access token also ends an
    // older one that has not expired yet.
    return grant(old.email, old.signIn);
}

bool FakeAuth::logOut(const QString& accessToken) {
    if (!isValidAccessToken(accessToken))
        return false;
    const quint64 signIn = m_access.value(accessToken).signIn;
    m_access.removeIf([signIn](const auto& entry) { return entry.value().signIn == signIn; });
    m_refresh.removeIf([signIn](const auto& entry) { return entry.value().signIn == signIn; });
    return true;
}

QString FakeAuth::issueAccessToken(const QString& email) {
    return newAccess(email.toLower(), ++m_nextSignIn, nullptr);
}

QString FakeAuth::issueRefreshToken(const QString& email) {
    return newRefresh(email.toLower(), ++m_nextSignIn);
}

bool FakeAuth::isValidAccessToken(const QString& token) const {
    return emailFor(token).has_value();
}

std::optional<QString> FakeAuth::emailFor(const QString& accessToken) const {
    const auto it = m_access.constFind(accessToken);
    if (it == m_access.constEnd())
        return std::nullopt;
    Clock& clock = Clock::instance();
    // Example: a 3600-second token issued on the real clock and first checked on a fake clock
    // standing at 09:00 is valid there until 10:00.
    if (it->clock != &clock) {
        it->clock = &clock;
        it->expiresAt = clock.now().addSecs(it->lifetime);
    }
    // The moment of expiry itself is already too late.
    if (clock.now() >= it->expiresAt)
        return std::nullopt;
    return it->email;
}

void FakeAuth::revokeAll() {
    m_access.clear();
    m_refresh.clear();
}
