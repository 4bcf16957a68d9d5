#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

// The token book of the fake auth service: the public key, the one-time code it accepts,
// and the access and refresh tokens it has handed out. Tokens are random opaque texts; an
// access token is valid until its lifetime has passed on Clock::instance(), a refresh
// token until it is used (each refresh rotates it) or its sign-in is logged out.
//
// A test may install a FakeClock after tokens were issued (or drop it), and the fake
// clock's date has nothing to do with the real one; a token first checked under another
// clock than the one it was issued under starts its lifetime afresh on that clock, so the
// machine's date never decides a test.
class FakeAuth {
public:
    FakeAuth();

    QString anonKey() const { return m_anonKey; }
    // The code that "auth/v1/verify" accepts: 6 random digits unless set. It stays valid for
    // every sign-in, so a test or a person trying the program can sign in more than once.
    QString expectedCode() const { return m_code; }
    void setExpectedCode(const QString& code) { m_code = code; }
    int tokenLifetime() const { return m_lifetime; }
    void setTokenLifetime(int seconds) { m_lifetime = seconds; }

    struct Grant {
        QString accessToken;
        QString refreshToken;
        int expiresIn = 0;
        qint64 expiresAt = 0; // Unix seconds
        QString email;
    };
    // A new sign-in for email (lower-cased): one access and one refresh token.
    Grant signIn(const QString& email);
    // Rotates a refresh token: the old one stops working, a new pair of the same sign-in
    // is returned. Empty when the token is unknown or already used.
    std::optional<Grant> refresh(const QString& refreshToken);
    // Ends the sign-in that the access token belongs to: its access and refresh tokens stop
    // working. False when the token is not valid.
    bool logOut(const QString& accessToken);

    // Tokens for tests that sign in without the code flow; each is its own sign-in.
    QString issueAccessToken(const QString& email);
    QString issueRefreshToken(const QString& email);
    bool isValidAccessToken(const QString& token) const;
    // The e-mail of a valid access token.
    std::optional<QString> emailFor(const QString& accessToken) const;
    bool isValidRefreshToken(const QString& token) const { return m_refresh.contains(token); }
    // Every token handed out so far stops working.
    void revokeAll();

private:
    struct Access {
        QString email;
        quint64 signIn = 0;
        int lifetime = 0;
        // Rebased when checked under another clock, hence mutable.
        mutable const void* clock = nullptr;
        mutable QDateTime expiresAt;
    };
    struct Refresh {
        QString email;
        quint64 signIn = 0;
    };
    QString newAccess(const QString& email, quint64 signIn, QDateTime* expiresAt);
    QString newRefresh(const QString& email, quint64 signIn);
    Grant grant(const QString& email, quint64 signIn);

    QString m_anonKey = QStringLiteral("fake-anon-key");
    QString m_code;
    int m_lifetime = 3600;
    quint64 m_nextSignIn = 0;
    QHash<QString, Access> m_access;
    QHash<QString, Refresh> m_refresh;
};
