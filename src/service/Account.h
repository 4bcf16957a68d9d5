#pragma once

#include "service/AccountError.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include "platform/SharedResult.h"
#include <QCoroTask>
#endif
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <QUuid>
#include <optional>

struct SavedSession;

// A request to the service, ready to send: the HTTP request, its method and its body.
struct ServiceRequest {
    QNetworkRequest request;
    QByteArray method;
    std::optional<QByteArray> body;
};

// The signed-in user and the client of the Kestrova service: sign-in by an e-mailed code,
// the tokens, and the one builder and sender of every authorized request.
class Account : public QObject {
    Q_OBJECT
    // Empty while signed out.
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)

public:
    using AccountError = ::AccountError;

    struct Tokens {
        QString access;
        QString refresh;
        QDateTime expiresAt;
        QString email;
        // The service the tokens were issued for (scheme://host:port). Tokens are never
        // sent anywhere else.
        QString origin;

        QByteArray toJson() const;
        // Absent when the text is not the expected record.
        static std::optional<Tokens> fromJson(const QByteArray& json);
    };

    struct Config {
        QUrl authBase;
        QString publicKey;
    };

    static Account& shared();

    // A stored service address naming the service's former default host gives way to the
    // built-in one; done when the account is created.
    static void dropFormerServerAddress();

    QString email() const { return m_email; }
    bool isSignedIn() const { return !m_email.isEmpty(); }

    // The running session's id, sent as "X-Session-Id"; set and cleared by the session engine.
    std::optional<QUuid> currentSessionId() const { return m_currentSessionId; }
    void setCurrentSessionId(std::optional<QUuid> id) { m_currentSessionId = id; }

    std::optional<Config> config() const { return m_config; }
    // Forgets the auth-service configuration (the service address changed) and shows the
    // sign-in that belongs to the address now in force.
    void clearConfig();

    // Addresses.
    std::optional<QUrl> serverURL() const;
    static QUrl endpointURL(const QUrl& base, const QString& path);
    std::optional<QUrl> dashboardURL() const;
    static QUrl termsURL();
    static QUrl privacyURL();

    // Requests.
    QCoro::Task<ServiceRequest> authorizedRequest(QString path, QByteArray method,
                                                  std::optional<QJsonValue> body = std::nullopt,
                                                  std::optional<QUuid> sessionId = std::nullopt);
    QCoro::Task<QByteArray> send(ServiceRequest request, bool resend = false);
    static QString serverMessage(const QByteArray& body, int status);

    // Sends a finished session to the signed-in user's account ("api/sessions"); the reply is
    // not read. Fails like send(), and with noServer or notSignedIn before anything is sent.
    QCoro::Task<void> uploadSession(SavedSession session);

    // Sign-in and tokens.
    QCoro::Task<void> sendCode(QString email);
    QCoro::Task<void> verify(QString email, QString code);
    void signOut();
    QCoro::Task<QString> validAccessToken(bool force = false);
    QCoro::Task<Tokens> refreshTokens(Tokens tokens);
    QCoro::Task<Config> fetchConfig();
    QCoro::Task<QByteArray> authServicePost(QUrl url, QString publicKey, QJsonObject body);
    Tokens parseTokens(const QByteArray& body, const QString& fallbackEmail) const;
    QCoro::Task<void> recordTermsAcceptance();

    // The keychain item.
    std::optional<Tokens> loadTokens() const;
    // Stores the tokens for the service in force and publishes their e-mail; throws when the
    // keyring refuses them.
    void saveTokens(Tokens tokens);

Q_SIGNALS:
    void emailChanged();
    // The service refused a request because this version is too old (HTTP 426). Emitted
    // while send() handles the reply, before it fails; a receiver that starts work of its
    // own (an update check the user sees) connects queued.
    void updateRequired();

private:
    Account();
    void setEmail(const QString& email);
    // The service's origin as tokens record it; empty without a service address.
    QString serviceOrigin() const;

    QString m_email;
    std::optional<Config> m_config;
    std::optional<SharedResult<Tokens>> m_refreshTask;
    std::optional<QUuid> m_currentSessionId;
};
