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
#include <memory>
#include <optional>

struct SavedSession;
class Cancellation;

// A request to the service, ready to send: the HTTP request, its method and its body.
struct ServiceRequest {
    // The longest reply of the Kestrova service read (ReplyReader): far above any real one,
    // the library with its résumés or a spoken question's audio included.
    static constexpr qint64 maximumReplyBytes = 32 * 1024 * 1024;

    QNetworkRequest request;
    QByteArray method;
    std::optional<QByteArray> body;
    // The longest reply read; send() fails on a longer one.
    qint64 replyLimit = maximumReplyBytes;
    // Calls the request off, resend included; send() then fails with Cancellation::error()
    // and acts on nothing the service answered.
    std::shared_ptr<Cancellation> cancellation;
};

// The signed-in user and the client of the Kestrova service: sign-in by an e-mailed code,
// the tokens, and the one builder and sender of every authorized request.
class Account : public QObject {
    Q_OBJECT
    // Empty while signed out, and while the stored sign-in is still being read.
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    // True from the start of the process until the stored sign-in has been read from the
    // keyring (which may wait for the user at an unlock prompt). Until then `email` is empty
    // without meaning signed out: the windows show neither sign-in nor signed-in content.
    Q_PROPERTY(bool isRestoring READ isRestoring NOTIFY isRestoringChanged)
    // The keyring gave no answer on the stored sign-in: none yet after keyringWaitMs (locked,
    // with nobody at its unlock prompt so far), or a failure (keyringError). Who is signed in
    // is unknown: `email` is empty without meaning signed out, and nothing stored is touched.
    // A read still under way is taken when it answers, unless a sign-in or sign-out came
    // first; readStoredSignInAgain() waits for it again, or reads again after a failure.
    Q_PROPERTY(bool keyringUnanswered READ keyringUnanswered NOTIFY keyringUnansweredChanged)
    // What went wrong when the keyring failed to give the stored sign-in (it stayed locked,
    // there is none, it erred), for the user; empty when it did not fail.
    Q_PROPERTY(QString keyringError READ keyringError NOTIFY keyringErrorChanged)
    // A verified sign-in waits for the keyring to keep it (a locked keyring asks for its
    // password first, for as long as the user takes).
    Q_PROPERTY(bool isKeepingSignIn READ isKeepingSignIn NOTIFY isKeepingSignInChanged)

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

    // The longest replies of the sign-in service (tokens and the user's record) and of the
    // service's configuration read (ReplyReader); no real one comes near them.
    static constexpr qint64 maximumSignInReplyBytes = 1024 * 1024;
    static constexpr qint64 maximumConfigReplyBytes = 64 * 1024;
    // How long the stored sign-in is waited for before keyringUnanswered says the keyring
    // has not answered; the read goes on.
    static constexpr qint64 keyringWaitMs = 10000;

    static Account& shared();

    // A stored service address naming the service's former default host gives way to the
    // built-in one; done when the account is created.
    static void dropFormerServerAddress();

    QString email() const { return m_email; }
    bool isSignedIn() const { return !m_email.isEmpty(); }
    bool isRestoring() const { return m_isRestoring; }
    bool keyringUnanswered() const { return m_keyringUnanswered; }
    QString keyringError() const { return m_keyringError; }
    bool isKeepingSignIn() const { return m_keepingSignIn; }
    // Waits for the stored sign-in again, after the keyring did not answer: for the read
    // still under way, or a new one after a failure.
    void readStoredSignInAgain();

    // The running session's id, sent as "X-Session-Id"; set and cleared by the session engine.
    std::optional<QUuid> currentSessionId() const { return m_currentSessionId; }
    void setCurrentSessionId(std::optional<QUuid> id) { m_currentSessionId = id; }

    std::optional<Config> config() const { return m_config; }
    // Forgets the cached auth-service configuration, so that the next sign-in step asks the
    // service address then in force. The settings call it at every edit of the address; it
    // never changes who is signed in.
    void clearConfig();
    // The settings' address field was committed (it lost focus, or the sheet closed): the
    // published e-mail now follows whether the stored sign-in belongs to the service in
    // force. Requests never wait for this: a sign-in is only ever sent to its own service.
    void applyServerAddress();

    // Addresses. The service address is an http or https address (isWebLink); any other
    // setting gives none.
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
    // What a refused reply's status asks of the client beyond its error: a 426 asks for an
    // update check (updateRequired). send() calls it; so does every caller that reads a
    // reply of the service itself (the streamed answer).
    void actOnRefusal(int status);

    // Sends a finished session to the signed-in user's account ("api/sessions"); the reply is
    // not read. Fails like send(), and with noServer or notSignedIn before anything is sent.
    QCoro::Task<void> uploadSession(SavedSession session);

    // Sign-in and tokens. A code request can be called off (the user stopped waiting): it
    // then fails with Cancellation::error() at once, and its connection is closed.
    QCoro::Task<void> sendCode(QString email, std::shared_ptr<Cancellation> cancellation = {});
    QCoro::Task<void> verify(QString email, QString code);
    void signOut();
    QCoro::Task<QString> validAccessToken(bool force = false);
    QCoro::Task<Tokens> refreshTokens(Tokens tokens);
    QCoro::Task<Config> fetchConfig(std::shared_ptr<Cancellation> cancellation = {});
    QCoro::Task<QByteArray> authServicePost(QUrl url, QString publicKey, QJsonObject body,
                                            std::shared_ptr<Cancellation> cancellation = {});
    Tokens parseTokens(const QByteArray& body, const QString& fallbackEmail) const;
    QCoro::Task<void> recordTermsAcceptance();

Q_SIGNALS:
    void emailChanged();
    void isRestoringChanged();
    void keyringUnansweredChanged();
    void keyringErrorChanged();
    void isKeepingSignInChanged();
    // The service refused a request because this version is too old (HTTP 426). Emitted
    // while send() handles the reply, before it fails; a receiver that starts work of its
    // own (an update check the user sees) connects queued.
    void updateRequired();

private:
    friend class AccountTestSeam;

    Account();
    void setEmail(const QString& email);
    void setRestoring(bool restoring);
    void setKeyringUnanswered(bool unanswered);
    void setKeyringError(const QString& error);
    // The service's origin as tokens record it; empty without a service address.
    QString serviceOrigin() const;
    // The tokens, when they were issued for the service now in force; null otherwise.
    const Tokens* tokensInForce() const;
    // Publishes the e-mail of the tokens in force, or none.
    void publishEmail();

    // The tokens live here once read or saved; the keyring holds the durable copy.
    // Reads the keyring item into memory, as at the start: isRestoring until it answers or
    // keyringWaitMs have passed; while it does not answer, the tokens stay unknown
    // (keyringUnanswered).
    void restore();
    // isRestoring, for keyringWaitMs at most.
    void beginWaiting();
    void endWaiting();
    QCoro::Task<void> readKeyring(quint64 signIn, quint64 read);
    QCoro::Task<std::optional<Tokens>> loadTokens();
    // A sign-in: writes the tokens to the keyring, then keeps them and publishes their
    // e-mail; throws when the keyring refuses them.
    QCoro::Task<void> saveTokens(Tokens tokens);
    // Refreshed tokens of the same sign-in: kept at once, written to the keyring behind.
    void keepTokens(const Tokens& tokens);

    QString m_email;
    bool m_isRestoring = false;
    bool m_keyringUnanswered = false;
    QString m_keyringError;
    bool m_keepingSignIn = false;
    // Reads of the stored sign-in started; whether the last one is still under way.
    quint64 m_reads = 0;
    bool m_reading = false;
    std::optional<quint64> m_waitTimer;
    std::optional<Tokens> m_tokens;
    std::optional<SharedResult<bool>> m_restoring;
    // Counts sign-ins and sign-outs: work begun under one sign-in (a refresh, the read at
    // start) never brings its tokens back after another, or after a sign-out.
    quint64 m_signIn = 0;
    std::optional<Config> m_config;
    std::optional<SharedResult<Tokens>> m_refreshTask;
    std::optional<QUuid> m_currentSessionId;
};
