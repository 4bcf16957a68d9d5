/*
 * Registers the fake service's routes and holds the two gates that requests pass through. Routes
 * added with api turn the bearer token into an e-mail and answer 401 without one; routes added
 * with authRoute ask for the service's key instead. A client reads the address and key from
 * "/api/config", asks for a code, trades the code for tokens, and then uses the access token on
 * the api routes. The sign-in state lives in the service's auth object, which the handlers reach
 * through a pointer to the service.
 */
#include "CannedReplies.h"

#include "FakeService.h"

#include <QJsonObject>
#include <QUuid>

namespace CannedReplies {

namespace {
FakeReply unauthorized() {
    return FakeReply::json(401, QJsonObject{{QStringLiteral("error"), QStringLiteral("Unauthorized")}});
}

// The auth service's own refusals carry their text under "msg" or "error_description".
FakeReply authRefusal(int status, const QString& key, const QString& text) {
    return FakeReply::json(status, QJsonObject{{key, text}});
}

QJsonObject tokenReply(const FakeAuth::Grant& grant) {
    // A stable user id per e-mail, as the auth service keeps one per user.
    const QUuid userId = QUuid::createUuidV5(QUuid(), grant.email);
    return QJsonObject{
        {QStringLiteral("access_token"), grant.accessToken},
        {QStringLiteral("refresh_token"), grant.refreshToken},
        {QStringLiteral("expires_in"), grant.expiresIn},
        {QStringLiteral("expires_at"), grant.expiresAt},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), userId.toString(QUuid::WithoutBraces)},
                                             {QStringLiteral("email"), grant.email}}},
    };
}

// Asks for exactly one "@" with something on both sides: "a@b" passes, while "@b", "a@" and
// "a@b@c" fail. Without an "@" the index is -1, which fails the first test.
bool plausibleEmail(const QString& email) {
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at > 0 && at < email.size() - 1 && email.count(QLatin1Char('@')) == 1;
}
} // namespace

// The pointers that library and answerFeedback return are dropped here; the copies in their
// handlers keep the data alive. Code that wants to look at that data has to call those functions
// itself and keep the result.
void install(FakeService& service) {
    config(service);
    auth(service);
    account(service);
    library(service);
    sessions(service);
    feedback(service);
    answers(service);
    speech(service);
    answerFeedback(service);
    runningSessions(service);
}

// Empty when the request has no bearer token, and otherwise whatever the auth object knows about
// the token.
std::optional<QString> signedInEmail(const FakeService& service, const FakeRequest& request) {
    const QString token = request.bearerToken();
    if (token.isEmpty())
        return std::nullopt;
    return service.auth().emailFor(token);
}

// The token is looked up at each request and not at registration, so a change in the sign-in state
// takes effect on the next call. The handler runs only with a known e-mail and need not check it
// again. The lambda keeps a plain pointer, so the service must outlive it.
void api(FakeService& service, const QByteArray& method, const QString& path, ApiHandler handler) {
    FakeService* fake = &service;
    service.setCanned(method, path, FakeReply::handler([fake, handler](const FakeRequest& request) {
                          const auto email = signedInEmail(*fake, request);
                          if (!email)
                              return unauthorized();
                          return handler(request, *email);
                      }));
}

// Checks the key alone, since most of these calls come before there is a token. A handler that
// wants the bearer token reads it itself, as logout does.
void authRoute(FakeService& service, const QByteArray& method, const QString& path,
               std::function<FakeReply(const FakeRequest& request)> handler) {
    FakeService* fake = &service;
    service.setCanned(method, path, FakeReply::handler([fake, handler](const FakeRequest& request) {
                          if (request.header("apikey") != fake->anonKey().toUtf8())
                              return authRefusal(401, QStringLiteral("msg"),
                                                 QStringLiteral("Invalid API key"));
                          return handler(request);
                      }));
}

// Goes straight to setCanned, past both gates: the client has neither key nor token yet, and this
// reply is where it gets the key. Address and key are read at each request, not when the route is
// registered.
void config(FakeService& service) {
    FakeService* fake = &service;
    service.setCanned("GET", QStringLiteral("/api/config"), FakeReply::handler([fake](const FakeRequest&) {
                          return FakeReply::json(200,
                                                 QJsonObject{
                                                     {QStringLiteral("supabaseUrl"), fake->url().toString()},
                                                     {QStringLiteral("supabaseAnonKey"), fake->anonKey()},
                                                 });
                      }));
}

void auth(FakeService& service) {
    FakeService* fake = &service;

    // Only the form of the address is checked. No code is made or kept here; verify compares with
    // the service's expectedCode.
    authRoute(service, "POST", QStringLiteral("/auth/v1/otp"), [](const FakeRequest& request) {
        if (!plausibleEmail(request.json().value(QStringLiteral("email")).toString()))
            return authRefusal(400, QStringLiteral("msg"),
                               QStringLiteral("Unable to validate email address: invalid format"));
        return FakeReply::json(200, QJsonObject());
    });

    authRoute(service, "POST", QStringLiteral("/auth/v1/verify"), [fake](const FakeRequest& request) {
        const QJsonObject body = request.json();
        const QString email = body.value(QStringLiteral("email")).toString();
        // Type, address and code are checked in this order, and signIn runs last, so a refused
        // request starts no sign-in.
        if (body.value(QStringLiteral("type")).toString() != QLatin1String("email"))
            return authRefusal(400, QStringLiteral("msg"),
                               QStringLiteral("Verify requires a verification type"));
        if (!plausibleEmail(email))
            return authRefusal(400, QStringLiteral("msg"),
                               QStringLiteral("Unable to validate email address: invalid format"));
        const QJsonValue token = body.value(QStringLiteral("token"));
        // The code has to be a JSON string; the same digits sent as a number are refused.
        if (!token.isString() || token.toString() != fake->expectedCode())
            return authRefusal(403, QStringLiteral("error_description"),
                               QStringLiteral("Token has expired or is invalid"));
        return FakeReply::json(200, tokenReply(fake->auth().signIn(email)));
    });

    authRoute(service, "POST", QStringLiteral("/auth/v1/token"), [fake](const FakeRequest& request) {
        // The grant type is read from the query string, while the refresh token comes in the JSON
        // body.
        if (request.queryValue(QStringLiteral("grant_type")) != QLatin1String("refresh_token"))
            return FakeReply::json(
                400,
                QJsonObject{
                    {QStringLiteral("error"), QStringLiteral("unsupported_grant_type")},
                    {QStringLiteral("error_description"), QStringLiteral("grant_type must be refresh_token")},
                });
        const QJsonValue refreshToken = request.json().value(QStringLiteral("refresh_token"));
        // A missing token, or one that is no string, doesn't reach refresh and ends in the same
        // 400 as a token that refresh rejects.
        const auto grant =
            refreshToken.isString() ? fake->auth().refresh(refreshToken.toString()) : std::nullopt;
        if (!grant)
            return authRefusal(400, QStringLiteral("error_description"),
                               QStringLiteral("Invalid Refresh Token"));
        return FakeReply::json(200, tokenReply(*grant));
    });

    // Ends the sign-in of the bearer token; its reply is the same whether or not it was valid.
    authRoute(service, "POST", QStringLiteral("/auth/v1/logout"), [fake](const FakeRequest& request) {
        fake->auth().logOut(request.bearerToken());
        return FakeReply::empty(204);
    });
}

// Needs a sign-in, through api, but ignores the body and records nothing, so it can be repeated
// freely.
void account(FakeService& service) {
    api(service, "POST", QStringLiteral("/api/account/terms"),
        [](const FakeRequest&, const QString&) { return FakeReply::json(200, QJsonObject()); });
}

} // namespace CannedReplies
