/*
 * Holds the user's sign-in and sends the service's requests with it. Tokens come from the keyring
 * at start or from a verified email code, live in m_tokens, and count only while their origin
 * matches the configured server's. authorizedRequest waits for the keyring, renews a token close
 * to expiry and builds the request; send carries it out and tries once more after a 401. Callers
 * that need a refresh at the same time share one through m_refreshTask. Each sign-in and sign-out
 * raises m_signIn, so a coroutine that resumes later can tell that its result is outdated.
 */
#include "service/Account.h"

#include "platform/AppVersion.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Constants.h"
#include "platform/Defaults.h"
#include "platform/Detach.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/Publish.h"
#include "platform/ReplyReader.h"
#include "platform/SecretStoreError.h"
#include "platform/WebLink.h"
#include "service/Keychain.h"
#include "service/SessionUpload.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

namespace {

const QString kServerKey = QStringLiteral("account.server");
// Both tokens share one keyring item as a single JSON text, so they are stored and removed
// together.
const QString kTokensAccount = QStringLiteral("account-tokens");
// "expiresAt" counts seconds from the reference date 2001-01-01 00:00:00 UTC.
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
// Qt aborts a transfer when no bytes move for this long.
constexpr int kDefaultTimeoutMs = 60000;

// A body must be an object or an array; a bare string, number, bool or null throws JsonError,
// which authorizedRequest passes on to its caller.
QByteArray compactJson(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    throw JsonError(QStringLiteral("The request body could not be written as JSON."));
}

// Only builds the error; the caller throws it.
AccountError insecureAddress(const QString& what) {
    return AccountError::server(
        QStringLiteral("The %1 must use https (plain http is only allowed for this computer).").arg(what));
}

// A refresh token the auth service turned down; anything else keeps the user signed in.
bool isRefusedRefresh(std::exception_ptr error) {
    // An exception_ptr hides its type, so it is rethrown here to be caught by type. A 401 gives
    // true; a 503 or a network error gives false.
    try {
        std::rethrow_exception(error);
    } catch (const AccountError& e) {
        return e.kind() == AccountError::Kind::server &&
               (e.status() == 400 || e.status() == 401 || e.status() == 403);
    } catch (...) {
        return false;
    }
}

// Request bodies are built outside coroutines: GCC 12 miscompiles braced Qt values there.
QJsonObject otpBody(const QString& email) {
    return QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("create_user"), true}};
}

QJsonObject verifyBody(const QString& email, const QString& code) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("email")},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("token"), code}};
}

QJsonObject refreshBody(const QString& refreshToken) {
    return QJsonObject{{QStringLiteral("refresh_token"), refreshToken}};
}

} // namespace

// ---- Tokens ----

QByteArray Account::Tokens::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("access"), access);
    object.insert(QStringLiteral("refresh"), refresh);
    // Dividing by 1000.0 keeps the milliseconds: an expiry 90500 ms after the reference date is
    // written as 90.5, and fromJson turns that back into 90500.
    object.insert(QStringLiteral("expiresAt"), kReferenceDate.msecsTo(expiresAt) / 1000.0);
    object.insert(QStringLiteral("email"), email);
    // Stored with the tokens so that after a restart they still count only for the service that
    // issued them.
    object.insert(QStringLiteral("origin"), origin);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A damaged item, or one with a field of the wrong type, gives nothing, which readKeyring treats
// as nobody being signed in rather than as a keyring failure.
std::optional<Account::Tokens> Account::Tokens::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue access = object.value(QStringLiteral("access"));
    const QJsonValue refresh = object.value(QStringLiteral("refresh"));
    const QJsonValue expiresAt = object.value(QStringLiteral("expiresAt"));
    const QJsonValue email = object.value(QStringLiteral("email"));
    if (!access.isString() || !refresh.isString() || !expiresAt.isDouble() || !email.isString())
        return std::nullopt;
    Tokens tokens;
    tokens.access = access.toString();
    tokens.refresh = refresh.toString();
    tokens.expiresAt = kReferenceDate.addMSecs(qint64(expiresAt.toDouble() * 1000.0));
    tokens.email = email.toString();
    // The origin may be missing: it then reads as empty, and tokensInForce does not accept such
    // tokens.
    tokens.origin = object.value(QStringLiteral("origin")).toString();
    return tokens;
}

// ---- Account ----

Account& Account::shared() {
    // Created on first use and never deleted, so no destructor runs while other statics are being
    // torn down at exit.
    static Account* account = new Account;
    return *account;
}

// With the setting removed, serverURL falls back to the default address.
void Account::dropFormerServerAddress() {
    if (auto stored = Defaults::string(kServerKey); stored && stored->contains(Constants::formerDefaultHost))
        Defaults::remove(kServerKey);
}

Account::Account() {
    // Must come before restore: once the tokens are read, their origin is compared with the
    // configured server's, and a stale address would make them not count.
    dropFormerServerAddress();
    restore();
}

void Account::setEmail(const QString& email) {
    publish(this, m_email, email, &Account::emailChanged);
}

void Account::setRestoring(bool restoring) {
    publish(this, m_isRestoring, restoring, &Account::isRestoringChanged);
}

void Account::setKeyringUnanswered(bool unanswered) {
    publish(this, m_keyringUnanswered, unanswered, &Account::keyringUnansweredChanged);
}

void Account::setKeyringError(const QString& error) {
    publish(this, m_keyringError, error, &Account::keyringErrorChanged);
}

void Account::readStoredSignInAgain() {
    // Goes on only after a wait that ended without an answer or with a keyring error; while a wait
    // is running there is nothing to restart.
    if (!m_keyringUnanswered || m_restoring)
        return;
    beginWaiting();
    // The keyring answers its calls in turn: a read still under way is what to wait for.
    if (!m_reading) {
        m_reading = true;
        // Raising m_reads makes this the read whose answer counts. m_signIn is passed as it stands
        // now, so a sign-in made before the answer comes takes precedence over it.
        detach(this, readKeyring(m_signIn, ++m_reads));
    }
}

// The pointer leads into m_tokens and dangles once that is reset, so a caller that suspends must
// copy the tokens first. Tokens of another server stay in m_tokens but give null here.
const Account::Tokens* Account::tokensInForce() const {
    if (!m_tokens || m_tokens->origin.isEmpty() || m_tokens->origin != serviceOrigin())
        return nullptr;
    return &*m_tokens;
}

void Account::publishEmail() {
    const Tokens* tokens = tokensInForce();
    setEmail(tokens ? tokens->email : QString());
}

void Account::clearConfig() {
    // The next fetchConfig asks the server again; until then signOut has no sign-in service
    // address and sends no logout request.
    m_config.reset();
}

void Account::applyServerAddress() {
    // A change of server neither drops nor reloads tokens. Only their standing is worked out anew,
    // so going back to the former address brings the email back.
    publishEmail();
}

std::optional<QUrl> Account::serverURL() const {
    QString text = Defaults::string(kServerKey).value_or(QString()).trimmed();
    // A missing setting and one of blanks alone both mean the default address.
    if (text.isEmpty())
        text = Constants::defaultServiceAddress;
    // endpointURL puts the separating slash back when it joins a path.
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // Strict parsing makes a malformed address invalid instead of repairing it; isWebLink then
    // turns it down and callers see no server.
    const QUrl url(text, QUrl::StrictMode);
    if (!isWebLink(url))
        return std::nullopt;
    return url;
}

// Appends a path with an optional query to the base. With a base path of "/app",
// "auth/v1/token?grant_type=refresh_token" splits at index 13 and gives the path
// "/app/auth/v1/token" and the query "grant_type=refresh_token".
QUrl Account::endpointURL(const QUrl& base, const QString& path) {
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    QStringList pieces = mark < 0 ? QStringList{path} : QStringList{path.left(mark), path.mid(mark + 1)};
    // Drops an empty part, so a path that ends in a bare question mark sets no query.
    pieces.removeAll(QString());
    const QString pathPart = pieces.value(0);
    const std::optional<QString> queryPart = pieces.size() > 1 ? std::optional(pieces.at(1)) : std::nullopt;

    QUrl url = base;
    // Read in encoded form and set in TolerantMode, so existing percent escapes stay escapes. The
    // default mode of setPath would take each percent sign literally and encode it again.
    QString joined = base.path(QUrl::FullyEncoded);
    QString component = pathPart;
    // Leading slashes go so that the join below leaves exactly one between base and path.
    while (component.startsWith(QLatin1Char('/')))
        component.remove(0, 1);
    if (!component.isEmpty()) {
        if (!joined.endsWith(QLatin1Char('/')))
            joined += QLatin1Char('/');
        joined += component;
    }
    url.setPath(joined, QUrl::TolerantMode);
    if (!queryPart)
        return url;
    QUrl withQuery = url;
    withQuery.setQuery(*queryPart, QUrl::TolerantMode);
    return withQuery.isValid() ? withQuery : url;
}

std::optional<QUrl> Account::dashboardURL() const {
    const auto base = serverURL();
    if (!base)
        return std::nullopt;
    return endpointURL(*base, QStringLiteral("dashboard/account"));
}

QUrl Account::termsURL() {
    static const QUrl url(Constants::termsPage);
    return url;
}

QUrl Account::privacyURL() {
    static const QUrl url(Constants::privacyPage);
    return url;
}

QString Account::serviceOrigin() const {
    const auto base = serverURL();
    // An unusable address gives an empty origin, which tokensInForce never matches, so the user
    // then counts as signed out.
    return base ? Network::origin(*base) : QString();
}

// Arguments are taken by value because the coroutine can suspend for the token, and references
// might not outlive that. The address is checked first, so a missing or insecure server fails
// before any refresh starts.
QCoro::Task<ServiceRequest> Account::authorizedRequest(QString path, QByteArray method,
                                                       std::optional<QJsonValue> body,
                                                       std::optional<QUuid> sessionId) {
    const auto base = serverURL();
    if (!base)
        throw AccountError::noServer();
    if (!Network::isSecureOrLoopback(*base))
        throw insecureAddress(QStringLiteral("server address"));

    // May wait for the keyring or a refresh, and throws when nobody is signed in.
    const QString token = co_await validAccessToken(false);

    ServiceRequest result;
    result.request = QNetworkRequest(endpointURL(*base, path));
    result.request.setTransferTimeout(kDefaultTimeoutMs);
    // A redirect to another origin fails instead of carrying the bearer token there.
    result.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);
    result.method = method;
    result.request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    result.request.setRawHeader("X-App-Version", appVersion().toUtf8());
    // An id given by the caller goes before the current session's; with neither, the header is
    // left out.
    if (const auto id = sessionId ? sessionId : m_currentSessionId)
        result.request.setRawHeader("X-Session-Id", id->toString(QUuid::WithoutBraces).toLower().toUtf8());
    if (body) {
        result.request.setRawHeader("Content-Type", "application/json");
        result.body = compactJson(*body);
    }
    co_return result;
}

// Returns the body of a 2xx reply; every other outcome is an exception. The order of the checks
// matters: cancellation outranks all else, and the status is read only once the reply is known to
// be complete. resend is true only for the second try after a 401, which limits the retries to
// one.
QCoro::Task<QByteArray> Account::send(ServiceRequest request, bool resend) {
    const std::shared_ptr<Cancellation> cancellation = request.cancellation;
    if (cancellation && cancellation->isCancelled())
        throw Cancellation::error();
    QNetworkAccessManager& manager = Network::manager();
    ReplyReader reader(request.body
                           ? manager.sendCustomRequest(request.request, request.method, *request.body)
                           : manager.sendCustomRequest(request.request, request.method),
                       request.replyLimit);
    co_await reader.whenEnded(cancellation.get());

    // A called-off request has no say: not its status, not a 401 or a 426 that came late.
    if (cancellation && cancellation->isCancelled())
        throw Cancellation::error();
    if (reader.isTooLong())
        throw reader.tooLongError();
    if (reader.isOutOfTime())
        throw reader.outOfTimeError();
    const QNetworkReply& reply = *reader.reply();
    // Qt reports HTTP statuses such as 404 as reply errors too. Those have to get past this test
    // to be handled by status below.
    if (Network::isTransportFailure(reply.error()))
        throw Network::transportError(reply);
    const int status = Network::httpStatus(reply);
    const QByteArray body = reader.takeBody();

    if (status == 401) {
        // A token just refreshed was turned down as well, so another refresh would not help and
        // the sign-in ends here.
        if (resend) {
            signOut();
            throw AccountError::notSignedIn();
        }
        // Only requests with a bearer token are worth a refresh. Those from authServicePost carry
        // none, so their 401 becomes an ordinary error; otherwise a refused refresh would ask for
        // another refresh.
        if (request.request.rawHeader("Authorization").startsWith("Bearer ")) {
            const QString fresh = co_await validAccessToken(true);
            // The copy keeps the cancellation and the reply limit, so a request called off during
            // the refresh stops at the top of the second send.
            ServiceRequest again = request;
            again.request.setRawHeader("Authorization", "Bearer " + fresh.toUtf8());
            co_return co_await send(std::move(again), true);
        }
    }
    if (status >= 200 && status <= 299)
        co_return body;
    actOnRefusal(status);
    throw AccountError::server(serverMessage(body, status), status);
}

// 426 is HTTP's "Upgrade Required". The signal comes in addition to the error: send still throws
// afterwards.
void Account::actOnRefusal(int status) {
    if (status == 426)
        Q_EMIT updateRequired();
}

QString Account::serverMessage(const QByteArray& body, int status) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonObject object = doc.object();
        // The first of these keys that holds a string wins: with both "msg" and "message" present,
        // "msg" is shown. A value of another type is passed over, and with no match the status
        // decides the text.
        for (const char* key : {"error", "msg", "error_description", "message"}) {
            const QJsonValue value = object.value(QLatin1String(key));
            if (value.isString())
                return value.toString();
        }
    }
    if (status == 429)
        return QStringLiteral("Too many requests. Wait a moment and try again.");
    if (status == 404)
        return QStringLiteral(
            "The Kestrova server doesn't have this yet. It may still be updating; try again in a "
            "couple of minutes.");
    if (status == 401)
        return QStringLiteral("Your sign-in has expired. Sign in again in Settings.");
    // The number must stay in this text, because sendCode recognizes a failed email by finding 500
    // or 504 in it.
    if (status >= 500 && status <= 599)
        return QStringLiteral("The Kestrova server had a problem (error %1). Try again in a moment.")
            .arg(status);
    return QStringLiteral("Server error %1.").arg(status);
}

QCoro::Task<void> Account::uploadSession(SavedSession session) {
    const QString path = QStringLiteral("api/sessions");
    const std::optional<QJsonValue> body = QJsonValue(sessionUploadBody(session));
    ServiceRequest request = co_await authorizedRequest(path, "POST", body);
    // The reply's body is not used; a status outside 2xx reaches the caller as an exception.
    co_await send(std::move(request));
}

// ---- Sign-in ----

QCoro::Task<Account::Config> Account::fetchConfig(std::shared_ptr<Cancellation> cancellation) {
    // A copy: `co_return *m_config;` would move out of the cache (see the README on
    // coroutines) and leave it with an empty address and key.
    if (m_config)
        co_return Config(*m_config);
    const auto base = serverURL();
    if (!base)
        throw AccountError::noServer();
    if (!Network::isSecureOrLoopback(*base))
        throw insecureAddress(QStringLiteral("server address"));

    // Carries no token: signing in needs this configuration before there is one.
    QNetworkRequest request(endpointURL(*base, QStringLiteral("api/config")));
    request.setTransferTimeout(kDefaultTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    ReplyReader reader(Network::manager().get(request), maximumConfigReplyBytes);
    co_await reader.whenEnded(cancellation.get());
    if (cancellation && cancellation->isCancelled())
        throw Cancellation::error();
    // One text serves replies that cannot be a configuration: too long, a status other than 200,
    // not an object, or fields missing or unusable. Timeouts and transport failures keep their own
    // errors.
    const QString unreachable =
        QStringLiteral("Couldn't reach the Kestrova server at %1.").arg(base->toString(QUrl::FullyEncoded));
    // Far longer than a configuration ever is: not the service's.
    if (reader.isTooLong())
        throw AccountError::server(unreachable);
    if (reader.isOutOfTime())
        throw reader.outOfTimeError();
    if (Network::isTransportFailure(reader.reply()->error()))
        throw Network::transportError(*reader.reply());
    const int status = Network::httpStatus(*reader.reply());
    const QJsonDocument doc = QJsonDocument::fromJson(reader.takeBody());
    if (status != 200 || !doc.isObject())
        throw AccountError::server(unreachable);
    const QJsonValue authUrl = doc.object().value(QStringLiteral("supabaseUrl"));
    const QJsonValue key = doc.object().value(QStringLiteral("supabaseAnonKey"));
    if (!authUrl.isString() || !key.isString())
        throw AccountError::server(unreachable);
    QString authText = authUrl.toString();
    const QUrl authBase(authText, QUrl::StrictMode);
    if (!authBase.isValid() || authBase.isEmpty())
        throw AccountError::server(unreachable);
    // This address comes out of the reply, and codes and refresh tokens are posted to it, so it
    // must meet the same rule as the server address.
    if (!Network::isSecureOrLoopback(authBase))
        throw insecureAddress(QStringLiteral("sign-in service address"));
    Config config;
    config.authBase = authBase;
    config.publicKey = key.toString();
    // Cached only after every check has passed, so a failed fetch leaves nothing behind and the
    // next call tries again.
    m_config = config;
    co_return config;
}

// Identifies itself with the apikey header alone. Without a bearer token, send neither refreshes
// nor signs out on a 401, and the caller decides what the refusal means.
QCoro::Task<QByteArray> Account::authServicePost(QUrl url, QString publicKey, QJsonObject body,
                                                 std::shared_ptr<Cancellation> cancellation) {
    ServiceRequest request;
    request.request = QNetworkRequest(url);
    request.request.setTransferTimeout(kDefaultTimeoutMs);
    request.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::SameOriginRedirectPolicy);
    request.method = "POST";
    request.request.setRawHeader("apikey", publicKey.toUtf8());
    request.request.setRawHeader("Content-Type", "application/json");
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.replyLimit = maximumSignInReplyBytes;
    request.cancellation = std::move(cancellation);
    co_return co_await send(std::move(request), false);
}

QCoro::Task<void> Account::sendCode(QString email, std::shared_ptr<Cancellation> cancellation) {
    const Config config = co_await fetchConfig(cancellation);
    const QJsonObject body = otpBody(email);
    bool smtpFailure = false;
    // The configuration is fetched before this block, so its failures keep their own wording.
    try {
        const QUrl url = endpointURL(config.authBase, QStringLiteral("auth/v1/otp"));
        co_await authServicePost(url, config.publicKey, body, cancellation);
    } catch (const AccountError& e) {
        const QString text = e.description();
        // Goes by the error's text, not its status. A 504 without a message of its own reads
        // "(error 504)" and matches; a reply whose own message lacks both numbers is rethrown as
        // it came.
        if (e.kind() != AccountError::Kind::server ||
            !(text.contains(QLatin1String("504")) || text.contains(QLatin1String("500"))))
            throw;
        smtpFailure = true;
    } catch (const NetworkError& e) {
        // A timeout counts as a failed email too; other network errors pass through.
        if (!e.timedOut())
            throw;
        smtpFailure = true;
    }
    if (smtpFailure)
        throw AccountError::server(
            QStringLiteral("The sign-in email couldn't be sent. Check the SMTP settings in "
                           "Supabase › Authentication › Emails."));
}

QCoro::Task<void> Account::verify(QString email, QString code) {
    // The service whose auth service issues the tokens; they are never sent anywhere else.
    const QString origin = serviceOrigin();
    const Config config = co_await fetchConfig();
    const QJsonObject body = verifyBody(email, code);
    const QUrl url = endpointURL(config.authBase, QStringLiteral("auth/v1/verify"));
    const QByteArray reply = co_await authServicePost(url, config.publicKey, body);
    Tokens tokens = parseTokens(reply, email);
    // parseTokens leaves the origin empty, and tokens without one never count, so it must be set
    // before they are saved.
    tokens.origin = origin;
    co_await saveTokens(tokens);
    // Starts only once the tokens are in force, since its request needs them. It runs detached, so
    // the sign-in neither waits for it nor fails with it.
    detach(this, recordTermsAcceptance());
}

Account::Tokens Account::parseTokens(const QByteArray& body, const QString& fallbackEmail) const {
    // A reply that is no JSON at all (a captive portal's or a proxy's page, an empty body)
    // lacks the tokens as much as an object without them, and says so in the same words. It
    // carries no refusal's status, so a refresh that meets one signs nobody out.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    const QString unexpected = QStringLiteral("Unexpected sign-in response.");
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw AccountError::server(unexpected);
    const QJsonObject object = doc.object();
    const QJsonValue access = object.value(QStringLiteral("access_token"));
    const QJsonValue refresh = object.value(QStringLiteral("refresh_token"));
    if (!access.isString() || !refresh.isString())
        throw AccountError::server(unexpected);
    const QJsonValue expiresIn = object.value(QStringLiteral("expires_in"));
    // Without a numeric expires_in the token is taken to last an hour.
    const double seconds = expiresIn.isDouble() ? expiresIn.toDouble() : 3600.0;
    QString email = fallbackEmail;
    const QJsonValue user = object.value(QStringLiteral("user"));
    // The address the service reports wins over the fallback, which is what the user typed or, on
    // a refresh, the former tokens' email.
    if (user.isObject() && user.toObject().value(QStringLiteral("email")).isString())
        email = user.toObject().value(QStringLiteral("email")).toString();
    Tokens tokens;
    tokens.access = access.toString();
    tokens.refresh = refresh.toString();
    // Turns the lifetime into a point in time that still holds after a restart: 3600 seconds
    // received at 12:00 gives 13:00.
    tokens.expiresAt = Clock::instance().now().addMSecs(qint64(seconds * 1000.0));
    tokens.email = email;
    return tokens;
}

// Failures are swallowed in both steps: without a request there is nothing to send, and a failed
// send is not repeated. As with other requests, a second 401 inside send still signs the user out.
QCoro::Task<void> Account::recordTermsAcceptance() {
    std::optional<ServiceRequest> request;
    try {
        const QString path = QStringLiteral("api/account/terms");
        request = co_await authorizedRequest(path, "POST");
    } catch (...) {
        co_return;
    }
    try {
        co_await send(std::move(*request));
    } catch (...) {
    }
}

QCoro::Task<QString> Account::validAccessToken(bool force) {
    // While the keyring is being read, "not signed in" would be premature, so the call waits. It
    // waits on a copy because endWaiting empties m_restoring before it completes the result.
    if (m_restoring) {
        const SharedResult<bool> restoring = *m_restoring;
        co_await restoring;
    }
    const Tokens* inForce = tokensInForce();
    if (!inForce)
        throw AccountError::notSignedIn();
    // Copied because m_tokens can change or go away during the waits below.
    const Tokens tokens = *inForce;
    // Renews a minute ahead so that a token does not run out on its way: one that expires at 13:00
    // is returned until just before 12:59. force skips this test, since after a 401 the remaining
    // time says nothing.
    if (!force && Clock::instance().now().msecsTo(tokens.expiresAt) > 60000)
        co_return tokens.access;
    // Joins the refresh under way, so several requests that meet an expired token cause only one.
    if (m_refreshTask) {
        const SharedResult<Tokens> running = *m_refreshTask;
        const Tokens fresh = co_await running;
        co_return fresh.access;
    }

    // Remembered to detect a sign-in or sign-out made while the refresh runs.
    const quint64 signIn = m_signIn;
    SharedResult<Tokens> refresh;
    // Set before the first suspension, so a call that arrives during the refresh finds it and
    // joins.
    m_refreshTask = refresh;
    std::exception_ptr failure;
    std::optional<Tokens> fresh;
    try {
        fresh = co_await refreshTokens(tokens);
        fresh->origin = tokens.origin;
    } catch (...) {
        // Kept rather than handled here, because the shared task must be cleared and its waiters
        // answered on every path.
        failure = std::current_exception();
    }
    // Cleared before anyone is answered: a waiter that asks again must not find the finished task.
    m_refreshTask.reset();
    if (signIn != m_signIn) {
        // Signed out (or in again) while the refresh ran: that stands, whatever the refresh
        // brought, and its refusal signs nobody out.
        const std::exception_ptr stale = std::make_exception_ptr(AccountError::notSignedIn());
        refresh.fail(stale);
        std::rethrow_exception(stale);
    }
    if (!failure) {
        // The new tokens are in force before the waiters resume.
        keepTokens(*fresh);
        refresh.complete(*fresh);
        co_return fresh->access;
    }
    // Waiters receive the original failure, while this caller gets "not signed in" if it was a
    // refusal.
    refresh.fail(failure);
    if (isRefusedRefresh(failure)) {
        klog("account: the sign-in service refused the refresh; signing out");
        signOut();
        throw AccountError::notSignedIn();
    }
    // The tokens stay after any other failure, so a later request can try the refresh again.
    std::rethrow_exception(failure);
}

QCoro::Task<Account::Tokens> Account::refreshTokens(Tokens tokens) {
    const Config config = co_await fetchConfig();
    const QUrl url = endpointURL(config.authBase, QStringLiteral("auth/v1/token?grant_type=refresh_token"));
    const QJsonObject body = refreshBody(tokens.refresh);
    const QByteArray reply = co_await authServicePost(url, config.publicKey, body);
    // The result has no origin yet; validAccessToken copies the former one over.
    co_return parseTokens(reply, tokens.email);
}

void Account::signOut() {
    // Only the service the tokens belong to hears of them.
    const Tokens* tokens = tokensInForce();
    // This must precede the reset of m_tokens, which the pointer leads into. Without a cached
    // configuration no logout request goes out, as signing out does not wait to fetch one; it then
    // takes place on this computer only.
    if (tokens && m_config) {
        QNetworkRequest request(
            endpointURL(m_config->authBase, QStringLiteral("auth/v1/logout?scope=local")));
        request.setTransferTimeout(kDefaultTimeoutMs);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
        request.setRawHeader("apikey", m_config->publicKey.toUtf8());
        request.setRawHeader("Authorization", "Bearer " + tokens->access.toUtf8());
        // No body, so no Content-Type either: post() with an empty body would add both. The
        // reply is not read, only kept short while it comes.
        auto* reader = new ReplyReader(Network::manager().sendCustomRequest(request, "POST"),
                                       maximumSignInReplyBytes, this);
        // The reader is a child of the account and deletes itself once the reply has ended, so
        // nobody has to wait for it.
        QObject::connect(reader, &ReplyReader::ended, reader, &QObject::deleteLater);
    }
    // Makes a refresh, keyring read or save still under way discard its result when it resumes.
    ++m_signIn;
    m_tokens.reset();
    // The item is removed in the background; the state below changes at once.
    detach(this, Keychain::remove(Constants::keychainService, kTokensAccount));
    // saveTokens leaves this flag alone once m_signIn has moved on, so it has to be cleared here.
    publish(this, m_keepingSignIn, false, &Account::isKeepingSignInChanged);
    setKeyringError(QString());
    setKeyringUnanswered(false);
    setEmail(QString());
}

// ---- Keychain item ----

void Account::restore() {
    // Comes before the read starts: a read that finished at once would otherwise find no wait to
    // end, and the one begun afterwards would last until its timer.
    beginWaiting();
    m_reading = true;
    detach(this, readKeyring(m_signIn, ++m_reads));
}

void Account::beginWaiting() {
    // An existing wait is kept, so those already suspended on it still get their answer.
    if (!m_restoring)
        m_restoring = SharedResult<bool>();
    setRestoring(true);
    setKeyringUnanswered(false);
    setKeyringError(QString());
    // Starts the full waiting time afresh.
    if (m_waitTimer)
        Clock::instance().cancel(*m_waitTimer);
    m_waitTimer = Clock::instance().schedule(keyringWaitMs, this, [this] {
        // This timer has fired, so it is forgotten before endWaiting would try to cancel it.
        m_waitTimer.reset();
        // Not a sign-out: the tokens may well be stored, and they stay as they are. The read
        // goes on, and its answer is taken when it comes.
        klog("account: the keyring has not answered yet; who is signed in is unknown");
        // Set before the waiters resume, so they can tell an unanswered keyring from an empty one.
        setKeyringUnanswered(true);
        endWaiting();
    });
}

// Can be called twice for one wait: when the keyring answers after the timer fired, both members
// are already empty and nothing happens.
void Account::endWaiting() {
    if (m_waitTimer)
        Clock::instance().cancel(*std::exchange(m_waitTimer, std::nullopt));
    if (!m_restoring)
        return;
    // The member is emptied and the flag lowered before completion, because resumed waiters may
    // look at either and must find the wait over.
    SharedResult<bool> done = *std::exchange(m_restoring, std::nullopt);
    setRestoring(false);
    done.complete(true);
}

// The two counters guard different things. read tells whether this is still the latest read: if
// read 1 returns after read 2 began, it leaves everything alone. signIn tells whether the stored
// tokens are still wanted.
QCoro::Task<void> Account::readKeyring(quint64 signIn, quint64 read) {
    std::optional<Tokens> stored;
    std::optional<QString> failure;
    try {
        stored = co_await loadTokens();
    } catch (const SecretStoreError& error) {
        failure = error.description();
    }
    // A later read (a new start of the account) owns what follows.
    if (read != m_reads)
        co_return;
    m_reading = false;
    // A sign-in or sign-out made meanwhile is newer than what the keyring held.
    if (signIn == m_signIn) {
        if (failure) {
            // Not a sign-out either: what is stored stays as it is.
            klog("account: the keyring failed to give the stored sign-in; who is signed in is unknown");
            // The reason is set before the flag, so whoever reacts to the flag finds it.
            setKeyringError(*failure);
            setKeyringUnanswered(true);
        } else {
            // Who is signed in is known before the keyring counts as answered: whoever waits
            // for the answer finds it whole.
            m_tokens = stored;
            publishEmail();
            setKeyringError(QString());
            setKeyringUnanswered(false);
        }
    }
    // Runs even when a newer sign-in made the answer useless, since callers may still be waiting.
    endWaiting();
}

QCoro::Task<std::optional<Account::Tokens>> Account::loadTokens() {
    const std::optional<QString> text = co_await Keychain::read(Constants::keychainService, kTokensAccount);
    // No item simply means nobody is signed in; a keyring failure arrives as an exception, which
    // readKeyring catches.
    if (!text)
        co_return std::nullopt;
    co_return Tokens::fromJson(text->toUtf8());
}

QCoro::Task<void> Account::saveTokens(Tokens tokens) {
    // Counted before the keyring is asked, so an older read or refresh gives way to this sign-in.
    // If this makes it 5 and signOut raises it to 6 during the save, the comparison below fails
    // and the tokens are not taken up.
    const quint64 signIn = ++m_signIn;
    // A locked keyring asks for its password first: the sign-in waits for the user there.
    publish(this, m_keepingSignIn, true, &Account::isKeepingSignInChanged);
    const bool stored = co_await Keychain::save(kTokensAccount, QString::fromUtf8(tokens.toJson()));
    // After a newer sign-in or a sign-out the flag is no longer this call's to clear.
    if (signIn == m_signIn)
        publish(this, m_keepingSignIn, false, &Account::isKeepingSignInChanged);
    if (!stored) {
        klog("account: the keyring refused the sign-in");
        throw AccountError::server(
            QStringLiteral("Couldn't keep your sign-in: the system keyring refused it. Make "
                           "sure a keyring (such as GNOME Keyring or KWallet) is running "
                           "and unlocked, then sign in again."));
    }
    // Signed out while the keyring stored it: the sign-out stands (and removes the item).
    if (signIn != m_signIn)
        throw AccountError::notSignedIn();
    // Reached only when the keyring holds the tokens; until then the former ones stay in force.
    m_tokens = tokens;
    setKeyringError(QString());
    setKeyringUnanswered(false);
    publishEmail();
}

// For refreshed tokens: unlike saveTokens it takes effect at once and leaves m_signIn alone,
// because the same sign-in goes on.
void Account::keepTokens(const Tokens& tokens) {
    m_tokens = tokens;
    publishEmail();
    const QString json = QString::fromUtf8(tokens.toJson());
    detach(this, [json]() -> QCoro::Task<void> {
        // A failed save is only logged, as the tokens in memory keep working.
        if (!co_await Keychain::save(kTokensAccount, json))
            klog("account: the keyring refused the refreshed sign-in; it lasts until Kestrova quits");
    });
}
