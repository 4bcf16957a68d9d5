/*
 * Tests the account layer end to end: server address, request building, sending, token refresh,
 * sign-in, sign-out and the stored tokens. The shared Account talks to a fake HTTP service and an
 * in-memory keyring, both owned by a ServiceFixture that is rebuilt for each test row. A test
 * scripts the service's replies, runs Account's coroutines with runTask or errorOf, then checks
 * the result, the requests the service recorded and the tokens in memory and in the keyring. Where
 * expiry or waiting matters, a FakeClock is created before the tokens, so that both sides of a
 * comparison use the same time.
 */
#include "AccountTestSeam.h"
#include "FakeClock.h"
#include "FakeStream.h"
#include "LogRecorder.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "TestEnv.h"

#include "platform/AppVersion.h"
#include "platform/Constants.h"
#include "platform/Defaults.h"
#include "platform/SecretStoreError.h"
#include "service/Account.h"
#include "service/Keychain.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Compared word for word. The same text stands for several situations below: no tokens at all, a
// refused refresh, a second 401, a keyring that hasn't answered, and tokens that belong to another
// server.
const QString kSignedOutText =
    QStringLiteral("You're signed out. Sign in again in Settings (the person icon at the top of Home).");

// Takes its arguments by value because some tests keep the task and await it later, when a
// caller's temporary string would be gone. A body makes it a POST, no body a GET.
QCoro::Task<QByteArray> getThrough(QString path, std::optional<QJsonValue> body = std::nullopt) {
    Account& account = Account::shared();
    // The two steps have separate errors: building fails on a bad address or missing sign-in
    // before anything is sent, while sending deals with the reply, including the one retry after a
    // 401.
    ServiceRequest request = co_await account.authorizedRequest(path, body ? "POST" : "GET", body);
    co_return co_await account.send(std::move(request));
}

// Sends the stream's reply for ever (a broken or hostile server), in large pieces, until the
// client closes the connection or, so that a failing test ends, far past the limit. Returns
// the bytes sent so far.
class EndlessReply : public QObject {
public:
    // The stop mark is eight times the limit plus 64 MiB, so a 1 MiB limit gives 72 MiB and a 32
    // MiB limit gives 320 MiB. That lies well above what the test accepts, so a client that never
    // stops reading fails on the count and the test still ends.
    EndlessReply(std::shared_ptr<FakeStream> stream, qint64 limit)
        : m_stream(std::move(stream))
        , m_stop(8 * limit + 64 * 1024 * 1024) {
        // Passing this as the context object ends the connection when the object is destroyed, so
        // the lambda can't run on a dead one.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_stream->clientClosed() || m_sent > m_stop)
                return;
            m_stream->send(QByteArray(256 * 1024, ' '));
            // Counts what was handed to the stream, not what the client has read, so the total
            // runs ahead of the client by whatever the buffers hold.
            m_sent += 256 * 1024;
        });
        // The timer fires in the test's own event loop, so data flows while the test waits for the
        // request. At 256 KiB a tick, 32 MiB takes 128 ticks.
        m_timer.start(1);
    }
    qint64 sent() const { return m_sent; }

private:
    // Shared with the scripted reply, which serves the same stream to the client.
    std::shared_ptr<FakeStream> m_stream;
    qint64 m_stop;
    qint64 m_sent = 0;
    QTimer m_timer;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the rows for
// the slot of the same name. The init and cleanup slots run around each row, not once per
// function, so rows don't see each other's requests or stored items.
class TestAccount : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    Account& account() { return Account::shared(); }
    // Reaches what the tests need from inside Account: the tokens in memory, saving and loading
    // them, and a simulated restart. Compare its tokens() with stored(), which looks at the
    // keyring, to tell whether the two agree.
    AccountTestSeam seam() { return AccountTestSeam(Account::shared()); }
    // The tokens as the keyring holds them.
    std::optional<Account::Tokens> stored() {
        // Gives nothing both when the item is missing and when its text can't be read as tokens.
        const auto item = fx->keychain().item(Constants::keychainService, "account-tokens");
        return item ? Account::Tokens::fromJson(item->toUtf8()) : std::nullopt;
    }

private Q_SLOTS:
    // The reset comes first so that it can't undo what the new fixture sets up.
    void init() {
        TestEnv::reset();
        fx = std::make_unique<ServiceFixture>();
    }
    // Destroys the fixture here rather than in the next init(), where the assignment would build
    // the new fixture while the old one was still alive.
    void cleanup() { fx.reset(); }

    // ---- addresses ----

    void serverURL_data() {
        // The setting is a QVariant so that a row can hold an invalid one, which stands for a
        // setting that isn't there, as opposed to a blank string.
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QString>("expected"); // "" = no address
        QTest::newRow("trimmed, one slash dropped")
            << QVariant(" \t https://svc.example/ \n") << "https://svc.example";
        // One slash is dropped, not all of them, so two leave one behind.
        QTest::newRow("only one of two slashes")
            << QVariant("https://svc.example//") << "https://svc.example/";
        QTest::newRow("blank gives the default") << QVariant("   \n") << Constants::defaultServiceAddress;
        QTest::newRow("absent gives the default") << QVariant() << Constants::defaultServiceAddress;
        QTest::newRow("keeps its own path")
            << QVariant("https://svc.example/v1/") << "https://svc.example/v1";
        // The space makes the host invalid, so there is no address. A bad value does not fall back
        // to the default, as a blank one does.
        QTest::newRow("not an address") << QVariant("https://svc example") << "";
        QTest::newRow("no scheme") << QVariant("svc.example") << "";
        QTest::newRow("file") << QVariant("file:///etc/passwd") << "";
        // This one has a host, so it is the scheme alone that rules it out.
        QTest::newRow("another scheme") << QVariant("kestrova://mock?role=1") << "";
        // The counterpart: an accepted scheme with nothing to connect to.
        QTest::newRow("no host") << QVariant("https://") << "";
    }
    void serverURL() {
        QFETCH(QVariant, setting);
        QFETCH(QString, expected);
        if (setting.isValid())
            Defaults::setValue("account.server", setting);
        else
            Defaults::remove("account.server");
        const auto url = account().serverURL();
        // A missing address becomes a null QString, which compares equal to the empty string in
        // the rows.
        QCOMPARE(url ? url->toString() : QString(), expected);
    }

    void endpointURL_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The path argument may carry a query. It has to end up as the URL's query, not as an
        // escaped question mark inside the path.
        QTest::newRow("query kept as sent") << "https://svc.example"
                                            << "api/sessions?fields=id"
                                            << "https://svc.example/api/sessions?fields=id";
        QTest::newRow("base path kept") << "https://svc.example/v1"
                                        << "api/roles/abc/plan"
                                        << "https://svc.example/v1/api/roles/abc/plan";
        // The base ends in a slash here and not in the row before, yet both give a single slash at
        // the join.
        QTest::newRow("one slash between") << "https://svc.example/v1/"
                                           << "api/profile"
                                           << "https://svc.example/v1/api/profile";
        // The escape must survive as it is: encoding it again would give a%2520b.
        QTest::newRow("encoded query untouched") << "https://auth.example"
                                                 << "auth/v1/logout?scope=local&x=a%20b"
                                                 << "https://auth.example/auth/v1/logout?scope=local&x=a%20b";
    }
    void endpointURL() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // Compared fully encoded, because toString() by default shows %20 as a space and would
        // hide a change in the encoding.
        QCOMPARE(Account::endpointURL(QUrl(base), path).toString(QUrl::FullyEncoded), expected);
    }

    // The address is set with a trailing slash on purpose: the page's path is joined to the
    // trimmed address, so no double slash appears.
    void dashboardURL() {
        Defaults::setValue("account.server", "https://svc.example/");
        QCOMPARE(account().dashboardURL()->toString(), QString("https://svc.example/dashboard/account"));
    }

    // The setting is removed, not blanked or rewritten, and an absent setting gives the default
    // address. A server the user chose is left alone, which the second half checks.
    void formerDefaultHostIsDropped() {
        Defaults::setValue("account.server", "https://" + Constants::formerDefaultHost + "/");
        Account::dropFormerServerAddress();
        QVERIFY(!Defaults::contains("account.server"));
        Defaults::setValue("account.server", "https://svc.example");
        Account::dropFormerServerAddress();
        QCOMPARE(Defaults::string("account.server").value_or(""), QString("https://svc.example"));
    }

    // ---- the request builder ----

    void headers_data() {
        // "current" is a session id set on the account, "passed" one given with the call. When
        // both are there, the passed one is sent.
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<bool>("withBody");
        QTest::newRow("no session, no body") << false << false << false;
        QTest::newRow("running session") << true << false << false;
        QTest::newRow("caller's id wins") << true << true << true;
        QTest::newRow("caller's id alone, body") << false << true << true;
    }
    void headers() {
        QFETCH(bool, current);
        QFETCH(bool, passed);
        QFETCH(bool, withBody);
        fx->signIn();
        // The ids are written in upper case and braces, while the header is expected in lower case
        // without braces, so the rows also pin down the format.
        const QUuid running = QUuid::fromString(QStringLiteral("{AAAAAAAA-1111-2222-3333-444444444444}"));
        const QUuid own = QUuid::fromString(QStringLiteral("{BBBBBBBB-1111-2222-3333-444444444444}"));
        if (current)
            account().setCurrentSessionId(running);
        std::optional<QJsonValue> body;
        if (withBody)
            body = QJsonObject{{"b", 2}, {"a", QJsonArray{1, "x/y"}}};
        // The last argument is the caller's own session id; nullopt lets the builder fall back to
        // the account's current one, if there is one.
        const ServiceRequest r = runTask(account().authorizedRequest(
            "api/live/start", withBody ? "POST" : "GET", body, passed ? std::optional(own) : std::nullopt));

        QCOMPARE(r.method, QByteArray(withBody ? "POST" : "GET"));
        // The scheme and its space take seven characters, which mid(7) skips below to get at the
        // token.
        QVERIFY(r.request.rawHeader("Authorization").startsWith("Bearer "));
        QVERIFY(
            fx->service().isValidAccessToken(QString::fromUtf8(r.request.rawHeader("Authorization").mid(7))));
        QCOMPARE(r.request.rawHeader("X-App-Version"), appVersion().toUtf8());
        // In milliseconds, so one minute. timeOutSaysSo() replaces this value on the built request
        // to get a quick time-out.
        QCOMPARE(r.request.transferTimeout(), 60000);
        // Follows the same order of preference as the builder: the passed id, then the current
        // one, then none.
        const QByteArray expectedId = passed    ? "bbbbbbbb-1111-2222-3333-444444444444"
                                      : current ? "aaaaaaaa-1111-2222-3333-444444444444"
                                                : QByteArray();
        // Checked apart from the value, because rawHeader() returns an empty array both for a
        // missing header and for an empty one. Without an id the header must be missing.
        QCOMPARE(r.request.hasRawHeader("X-Session-Id"), !expectedId.isEmpty());
        QCOMPARE(r.request.rawHeader("X-Session-Id"), expectedId);
        QCOMPARE(r.request.hasRawHeader("Content-Type"), withBody);
        QCOMPARE(r.body.has_value(), withBody);
        if (withBody) {
            QCOMPARE(r.request.rawHeader("Content-Type"), QByteArray("application/json"));
            // No line break means compact JSON; the indented form has one after each member.
            QVERIFY(!r.body->contains('\n'));
            // Compared as parsed objects, so neither the order of the keys nor the escaping of the
            // slash in "x/y" matters.
            QCOMPARE(QJsonDocument::fromJson(*r.body).object(), body->toObject());
        }
        QCOMPARE(r.request.url(), QUrl(fx->service().url().toString() + "/api/live/start"));
    }

    // With both problems present the address is reported first; once it is put right, the missing
    // sign-in is. Neither case may reach the network, as the request count at the end shows.
    void noServerAndNotSignedIn() {
        Defaults::setValue("account.server", "https://svc example");
        QCOMPARE(errorOf(account().authorizedRequest("api/profile", "GET")),
                 QString("Set the server address in Settings first."));
        Defaults::setValue("account.server", fx->service().url().toString());
        QCOMPARE(errorOf(account().authorizedRequest("api/profile", "GET")), kSignedOutText);
        QCOMPARE(fx->service().requests().size(), 0);
    }

    // ---- the sender ----

    void successBodies() {
        // Success is not limited to 200: a 204 gives an empty array and a 201 gives its body
        // unchanged.
        fx->signIn();
        fx->service().enqueue("GET", "/api/empty", FakeReply::empty(204));
        QCOMPARE(runTask(getThrough("api/empty")), QByteArray());
        fx->service().enqueue("POST", "/api/echo", FakeReply::raw(201, "made"));
        QCOMPARE(runTask(getThrough("api/echo", QJsonObject{{"x", 1}})), QByteArray("made"));
        QCOMPARE(fx->service().last("POST", "/api/echo")->json(), (QJsonObject{{"x", 1}}));
    }

    // Replies queued for one path are handed out in order, so the first call gets the 401 and the
    // repeat gets the 200. The caller sees a plain success.
    void refusedOnceThenAccepted() {
        fx->signIn();
        fx->service().enqueue("GET", "/api/profile", FakeReply::json(401, QJsonObject{}));
        fx->service().enqueue("GET", "/api/profile", FakeReply::json(200, QJsonObject{{"ok", true}}));
        const QByteArray body = runTask(getThrough("api/profile"));
        QCOMPARE(QJsonDocument::fromJson(body).object().value("ok").toBool(), true);
        const auto calls = fx->service().requests("GET", "/api/profile");
        QCOMPARE(calls.size(), 2);
        // Different Authorization headers prove that the repeat carried a new token. Sending the
        // old one again would only be refused again.
        QVERIFY(calls[0].header("Authorization") != calls[1].header("Authorization"));
        QCOMPARE(fx->service().count("POST", "/auth/v1/token"), 1);
        QVERIFY(account().isSignedIn());
    }

    // After one refresh and one repeat a further 401 is final. The user is signed out in memory
    // and in the keyring, and the count of two calls shows there is no loop.
    void refusedTwiceSignsOut() {
        fx->signIn();
        fx->service().enqueue("GET", "/api/profile", FakeReply::json(401, QJsonObject{}));
        fx->service().enqueue("GET", "/api/profile", FakeReply::json(401, QJsonObject{{"error", "nope"}}));
        QCOMPARE(errorOf(getThrough("api/profile")), kSignedOutText);
        QVERIFY(!account().isSignedIn());
        QCOMPARE(fx->keychain().itemCount(Constants::keychainService, "account-tokens"), 0);
        QCOMPARE(fx->service().count("GET", "/api/profile"), 2);
    }

    // A 401 leads to a refresh only if the request carried the user's token. Here it carried just
    // an API key, so a new token couldn't help, and the service's own message goes to the caller.
    void refusalWithoutBearerIsOrdinary() {
        const QUrl url = Account::endpointURL(fx->service().url(), "auth/v1/otp");
        fx->service().enqueue("POST", "/auth/v1/otp",
                              FakeReply::json(401, QJsonObject{{"msg", "Invalid API key"}}));
        const QJsonObject body{{"email", "ada@example.com"}, {"create_user", true}};
        QCOMPARE(errorOf(account().authServicePost(url, "wrong", body)), QString("Invalid API key"));
        QCOMPARE(fx->service().count("POST", "/auth/v1/token"), 0);
        QCOMPARE(fx->service().count("POST", "/auth/v1/otp"), 1);
    }

    // A 426 does two things: it emits updateRequired once and still fails the request. A caller
    // therefore gets an ordinary error and needs no special case for it.
    void upgradeRequiredAsksOnceForAnUpdate() {
        fx->signIn();
        QSignalSpy required(&account(), &Account::updateRequired);
        fx->service().enqueue("GET", "/api/profile", FakeReply::raw(426, "upgrade"));
        QCOMPARE(errorOf(getThrough("api/profile")), QString("Server error 426."));
        QCOMPARE(required.size(), 1);
    }

    void serverMessage_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        // The "error" field is looked at first, but here it is an object, not text, so the search
        // goes on to "message".
        QTest::newRow("message after a non-text error")
            << QByteArray("{\"error\":{\"code\":1},\"message\":\"Quota reached\"}") << 500 << "Quota reached";
        QTest::newRow("error first") << QByteArray("{\"message\":\"m\",\"error\":\"e\"}") << 400 << "e";
        QTest::newRow("msg before error_description")
            << QByteArray("{\"error_description\":\"d\",\"msg\":\"m\"}") << 400 << "m";
        // Without a usable message the status picks the text. The 5xx wording covers 500 to 599,
        // and the rows for 599 and 600 mark its upper edge.
        QTest::newRow("empty 500") << QByteArray() << 500
                                   << "The Kestrova server had a problem (error 500). Try again in a moment.";
        QTest::newRow("599") << QByteArray("oops") << 599
                             << "The Kestrova server had a problem (error 599). Try again in a moment.";
        QTest::newRow("600") << QByteArray() << 600 << "Server error 600.";
        // "[]" is valid JSON but not an object, so it holds no message and the status decides.
        QTest::newRow("429") << QByteArray("[]") << 429 << "Too many requests. Wait a moment and try again.";
        QTest::newRow("404")
            << QByteArray() << 404
            << "The Kestrova server doesn't have this yet. It may still be updating; try again in a "
               "couple of minutes.";
        QTest::newRow("401") << QByteArray() << 401 << "Your sign-in has expired. Sign in again in Settings.";
        // Status 0 means that no HTTP status was received. A message in the body still wins, as
        // the next row shows.
        QTest::newRow("not http") << QByteArray() << 0 << "Server error 0.";
        QTest::newRow("not http, with a message") << QByteArray("{\"msg\":\"down\"}") << 0 << "down";
    }
    void serverMessage() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, expected);
        QCOMPARE(Account::serverMessage(body, status), expected);
    }

    // ---- tokens ----

    void expiryBoundary_data() {
        // A token is replaced when it has a minute or less left, so that it doesn't run out on the
        // way. The two rows sit on either side of that edge.
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("60 s is refreshed") << 60 << 1;
        QTest::newRow("61 s is used") << 61 << 0;
    }
    void expiryBoundary() {
        QFETCH(int, secondsLeft);
        QFETCH(int, refreshes);
        // With the real clock, a second passing between the sign-in and the check would turn 61
        // into 60 and fail the second row.
        FakeClock clock;
        fx->signIn("ada@example.com", secondsLeft);
        // False asks for a refresh only when the token is about to run out; true forces one.
        runTask(account().validAccessToken(false));
        QCOMPARE(fx->service().count("POST", "/auth/v1/token"), refreshes);
    }

    void oneRefreshForEveryone() {
        FakeClock clock;
        // Thirty seconds left is under the one-minute margin, so even the unforced calls need a
        // refresh.
        fx->signIn("ada@example.com", 30);
        // The token is issued when the request arrives, so the service knows it and can confirm it
        // below. The delay keeps the refresh under way while the other callers join.
        fx->service().on("POST", "/auth/v1/token", FakeReply::handler([this](const FakeRequest&) {
                             return FakeReply::json(200,
                                                    QJsonObject{
                                                        {"access_token",
                                                         fx->service().issueAccessToken("ada@example.com")},
                                                        {"refresh_token", "r2"},
                                                        {"expires_in", 3600},
                                                    })
                                 .delayed(100);
                         }));
        // A QCoro task starts running when it is called, not when it is awaited, so all three
        // calls are under way before the event loop gets to deliver the reply.
        auto first = account().validAccessToken(false);
        auto second = account().validAccessToken(false);
        auto forced = account().validAccessToken(true);
        const QString a = runTask(std::move(first));
        const QString b = runTask(std::move(second));
        const QString c = runTask(std::move(forced));
        // The forced call joins the running refresh too. A second refresh would have used the old
        // refresh token again.
        QCOMPARE(fx->service().count("POST", "/auth/v1/token"), 1);
        QCOMPARE(a, b);
        QCOMPARE(a, c);
        QVERIFY(fx->service().isValidAccessToken(a));
        // The refresh token from the reply replaces the old one in memory and in the keyring;
        // keeping the old one would break the next refresh if the service accepts each one once.
        QCOMPARE(seam().tokens()->refresh, QString("r2"));
        QCOMPARE(stored()->refresh, QString("r2"));
    }

    void refusedRefreshSignsOut_data() {
        // These three statuses mean that the service has refused the refresh token itself, so
        // trying again can't help. Other failures are covered by the test after this one.
        QTest::addColumn<int>("status");
        QTest::newRow("400") << 400;
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }
    void refusedRefreshSignsOut() {
        QFETCH(int, status);
        FakeClock clock;
        fx->signIn("ada@example.com", 10);
        // The delay leaves time for the second call to join before the refusal arrives.
        fx->service().on(
            "POST", "/auth/v1/token",
            FakeReply::json(status, QJsonObject{{"error_description", "Invalid Refresh Token"}}).delayed(50));
        auto starter = account().validAccessToken(false);
        auto joiner = account().validAccessToken(false);
        // The two callers get different texts: the one that started the refresh reports the
        // sign-out, the one that joined passes on the service's message. A caller can't rely on
        // the signed-out text alone.
        QCOMPARE(errorOf(std::move(starter)), kSignedOutText);
        QCOMPARE(errorOf(std::move(joiner)), QString("Invalid Refresh Token"));
        QVERIFY(!account().isSignedIn());
        QCOMPARE(fx->keychain().itemCount(Constants::keychainService, "account-tokens"), 0);
    }

    // A refresh that fails for any other reason keeps the user signed in.
    void failedRefreshKeepsTokens_data() {
        QTest::addColumn<int>("status"); // 0 = connection dropped
        QTest::newRow("429") << 429;
        QTest::newRow("503") << 503;
        QTest::newRow("dropped") << 0;
        // A 200 whose body isn't a token reply. The status alone must not be taken as a refresh,
        // nor the odd body as a refusal.
        QTest::newRow("a proxy's page") << -2;
        // A refresh needs the configuration first, for the auth service's address and key, and the
        // fixture's sign-in doesn't load it. Here the refresh already fails at that step. The
        // negative numbers are just markers for this test.
        QTest::newRow("config unreachable") << -1;
    }
    void failedRefreshKeepsTokens() {
        QFETCH(int, status);
        FakeClock clock;
        fx->signIn("ada@example.com", 10);
        const auto before = seam().tokens();
        if (status > 0)
            fx->service().on("POST", "/auth/v1/token", FakeReply::json(status, QJsonObject{}));
        else if (status == 0)
            fx->service().on("POST", "/auth/v1/token", FakeReply::dropMidBody(200, "{\"acc"));
        else if (status == -2)
            fx->service().on("POST", "/auth/v1/token",
                             FakeReply::raw(200, "<html>proxy</html>", "text/html"));
        else
            fx->service().on("GET", "/api/config", FakeReply::json(503, QJsonObject{}));
        // Some error has to come back, since the token was due for replacement; the wording is
        // left open. What counts is that memory and keyring still hold the old tokens.
        QVERIFY(!errorOf(account().validAccessToken(false)).isEmpty());
        QVERIFY(account().isSignedIn());
        QCOMPARE(seam().tokens()->access, before->access);
        QCOMPARE(seam().tokens()->refresh, before->refresh);
        QCOMPARE(stored()->refresh, before->refresh);
    }

    // ---- sign-in ----

    void signInFlow() {
        QSignalSpy emailChanged(&account(), &Account::emailChanged);
        QCOMPARE(errorOf(account().sendCode("Ada@Example.com")), QString());
        const auto otp = fx->service().last("POST", "/auth/v1/otp");
        // The address goes out as typed, capitals included, and create_user lets the same request
        // serve new and returning users.
        QCOMPARE(otp->json(), (QJsonObject{{"email", "Ada@Example.com"}, {"create_user", true}}));
        // The key comes from the configuration, which sendCode() fetched before this request.
        QCOMPARE(otp->header("apikey"), fx->service().anonKey().toUtf8());
        QVERIFY(!account().isSignedIn());

        QCOMPARE(errorOf(account().verify("Ada@Example.com", fx->service().expectedCode())), QString());
        QCOMPARE(fx->service().last("POST", "/auth/v1/verify")->json(),
                 (QJsonObject{{"type", "email"},
                              {"email", "Ada@Example.com"},
                              {"token", fx->service().expectedCode()}}));
        // Sign-in counts from here, not from sending the code.
        QCOMPARE(account().email(), QString("ada@example.com")); // the reply's user e-mail wins
        QCOMPARE(emailChanged.size(), 1);
        // The terms request is sent behind the sign-in, so verify() may finish before it arrives
        // and the test has to wait for it.
        QVERIFY(fx->service().waitForRequest("POST", "/api/account/terms"));
        // Sending the code and verifying it share one cached configuration.
        QCOMPARE(fx->service().count("GET", "/api/config"), 1);

        const auto tokens = stored();
        QVERIFY(tokens);
        QCOMPARE(seam().tokens()->access, tokens->access);
        // The tokens are stored with the scheme, host and port of the server they came from, which
        // is how tokens for another server can be held back later.
        QCOMPARE(tokens->origin, QString("http://127.0.0.1:%1").arg(fx->service().port()));
    }

    // A refused code must leave nothing behind, neither a signed-in state nor an item in the
    // keyring.
    void wrongCodeStaysSignedOut() {
        QVERIFY(!errorOf(account().verify("ada@example.com", "000000x")).isEmpty());
        QVERIFY(!account().isSignedIn());
        QCOMPARE(fx->keychain().itemCount(Constants::keychainService, "account-tokens"), 0);
    }

    // A verify reply without the tokens, JSON or not, says so in words and signs nobody in.
    void replyWithoutTokens_data() {
        // All rows are answered with status 200, so only the body can reveal the problem. The last
        // row is proper JSON with an access token, but without a refresh token the sign-in
        // couldn't be renewed.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a captive portal's page")
            << QByteArray("<html><body>Log in to the Wi-Fi</body></html>");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a list") << QByteArray("[1]");
        QTest::newRow("no refresh token") << QByteArray("{\"access_token\":\"a\"}");
    }
    void replyWithoutTokens() {
        QFETCH(QByteArray, body);
        fx->service().on("POST", "/auth/v1/verify", FakeReply::raw(200, body, "text/html"));
        QCOMPARE(errorOf(account().verify("ada@example.com", fx->service().expectedCode())),
                 QString("Unexpected sign-in response."));
        QVERIFY(!account().isSignedIn());
    }

    void parseTokens() {
        FakeClock clock;
        // The reply names neither an e-mail nor a lifetime, so the typed address and 3600 seconds
        // stand in for them.
        const auto t =
            account().parseTokens("{\"access_token\":\"a\",\"refresh_token\":\"r\"}", "typed@example.com");
        QCOMPARE(t.email, QString("typed@example.com"));
        QCOMPARE(t.expiresAt, clock.now().addSecs(3600));
        // parseTokens() is a plain function that throws, while errorOf() takes a task. The
        // co_return makes the lambda a coroutine, so the exception ends up in its task.
        QCOMPARE(errorOf([&]() -> QCoro::Task<void> {
                     account().parseTokens("{\"access_token\":\"a\"}", "x");
                     co_return;
                 }()),
                 QString("Unexpected sign-in response."));
    }

    void sendCodeFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // This text replaces the general one when the failure points to the mail server behind the
        // sign-in service.
        const QString smtp = "The sign-in email couldn't be sent. Check the SMTP settings in Supabase › "
                             "Authentication › Emails.";
        QTest::newRow("504 without message") << 504 << QByteArray() << smtp;
        // The status is 422, so it is the number 500 in the message that selects the mail text.
        QTest::newRow("message naming 500") << 422 << QByteArray("{\"msg\":\"Error 500 sending\"}") << smtp;
        // Not every 5xx is blamed on the mail server: a 503 keeps the general wording.
        QTest::newRow("503 status text")
            << 503 << QByteArray() << "The Kestrova server had a problem (error 503). Try again in a moment.";
        QTest::newRow("other refusal") << 429 << QByteArray("{\"msg\":\"Slow down\"}") << "Slow down";
    }
    void sendCodeFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        fx->service().on("POST", "/auth/v1/otp", FakeReply::raw(status, body, "application/json"));
        QCOMPARE(errorOf(account().sendCode("ada@example.com")), expected);
    }

    void unusableConfig_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body is complete, so this row fails on its status alone: a configuration is accepted
        // with 200 and nothing else.
        QTest::newRow("201") << 201
                             << QByteArray(
                                    "{\"supabaseUrl\":\"http://127.0.0.1:1\",\"supabaseAnonKey\":\"k\"}");
        QTest::newRow("no key") << 200 << QByteArray("{\"supabaseUrl\":\"http://127.0.0.1:1\"}");
        QTest::newRow("not json") << 200 << QByteArray("<html>");
    }
    void unusableConfig() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        fx->service().on("GET", "/api/config", FakeReply::raw(status, body, "application/json"));
        // All three rows end in the same text with the server's address in it, because the user
        // can do the same thing about each: check that address.
        QCOMPARE(errorOf(account().sendCode("ada@example.com")),
                 QString("Couldn't reach the Kestrova server at %1.").arg(fx->service().url().toString()));
    }

    // Without a configuration the auth service's address is unknown, and sign-out doesn't fetch it
    // just to say goodbye. The local tokens are removed all the same.
    void signOutWithoutConfigMakesNoRequest() {
        fx->signIn();
        account().signOut();
        // Gives a stray request time to arrive; without the wait the count of zero would prove
        // little.
        QTest::qWait(50);
        QCOMPARE(fx->service().requests().size(), 0);
        QVERIFY(!account().isSignedIn());
        QCOMPARE(fx->keychain().itemCount(Constants::keychainService, "account-tokens"), 0);
    }

    void signOutEndsTheSessionAtTheAuthService() {
        fx->signIn();
        // Loads the configuration, without which the sign-out would send nothing, as the test
        // above shows.
        runTask(account().fetchConfig());
        // Read before signOut(), which drops the tokens from memory.
        const QString access = seam().tokens()->access;
        account().signOut();
        // signOut() returns at once and its request follows, carrying the token it had.
        QVERIFY(fx->service().waitForRequest("POST", "/auth/v1/logout"));
        const auto logout = fx->service().last("POST", "/auth/v1/logout");
        // The local scope ends this session and leaves the user's sessions on other devices alone.
        QCOMPARE(logout->query, QString("scope=local"));
        QCOMPARE(logout->header("Authorization"), "Bearer " + access.toUtf8());
        QCOMPARE(logout->header("apikey"), fx->service().anonKey().toUtf8());
        // Like the terms request: no body, so no Content-Type.
        QVERIFY(!logout->hasHeader("Content-Type"));
        QVERIFY(logout->body.isEmpty());
    }

    // ---- one process, start to end ----

    // The cached configuration serves every later step: two code requests, the sign-in,
    // the refresh when the token has run out, and the sign-out each reach the service.
    void oneProcessFromCodeToSignOut() {
        // The counts at the end cover the whole run, so each step here adds to them on purpose.
        FakeClock clock;
        QCOMPARE(errorOf(account().sendCode("ada@example.com")), QString());
        QCOMPARE(errorOf(account().sendCode("ada@example.com")), QString());
        QCOMPARE(errorOf(account().verify("ada@example.com", fx->service().expectedCode())), QString());
        // Waits for the terms request before the clock moves, so that it goes out with the first
        // token and has no part in the refresh.
        QVERIFY(fx->service().waitForRequest("POST", "/api/account/terms"));
        // An hour uses up the token's lifetime, so the profile request has to refresh first. That
        // is the single call to /auth/v1/token counted below.
        clock.advance(3600 * 1000);
        fx->service().on("GET", "/api/profile", FakeReply::json(200, QJsonObject{{"ok", true}}));
        QCOMPARE(errorOf(getThrough("api/profile")), QString());
        // Taken after the refresh, so the check on the logout's bearer token shows that sign-out
        // uses the new token and not the first one.
        const QString access = seam().tokens()->access;
        account().signOut();
        QVERIFY(fx->service().waitForRequest("POST", "/auth/v1/logout"));

        QCOMPARE(fx->service().count("GET", "/api/config"), 1);
        QCOMPARE(fx->service().count("POST", "/auth/v1/otp"), 2);
        QCOMPARE(fx->service().count("POST", "/auth/v1/verify"), 1);
        QCOMPARE(fx->service().count("POST", "/auth/v1/token"), 1);
        QCOMPARE(fx->service().count("GET", "/api/profile"), 1);
        QCOMPARE(fx->service().last("POST", "/auth/v1/logout")->bearerToken(), access);
        QCOMPARE(account().config()->publicKey, fx->service().anonKey());
    }

    // ---- replies of any length ----

    // Every reply is read up to a length that no real reply of its kind reaches: an endless
    // one ends the request with an error that says so, and its connection is closed.
    void endlessRepliesAreCut_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("error");
        const QString tooLong = QStringLiteral("The server's reply was longer than %1, more than any real "
                                               "reply, so Kestrova stopped reading it.");
        QTest::newRow("the service") << "service" << ServiceRequest::maximumReplyBytes
                                     << tooLong.arg("32 MiB");
        QTest::newRow("the sign-in service")
            << "sign-in" << Account::maximumSignInReplyBytes << tooLong.arg("1 MiB");
        // The configuration reports its general error, not the length. Its %1 stays open because
        // the service's address is known only once the test runs.
        QTest::newRow("the configuration")
            << "config" << Account::maximumConfigReplyBytes << "Couldn't reach the Kestrova server at %1.";
    }
    void endlessRepliesAreCut() {
        QFETCH(QString, kind);
        QFETCH(qint64, limit);
        QFETCH(QString, error);
        fx->signIn();
        auto stream = std::make_shared<FakeStream>();
        EndlessReply endless(stream, limit);
        // An optional, because the task is created in one of three branches and the request must
        // start after its reply has been scripted.
        std::optional<QCoro::Task<void>> task;
        if (kind == "service") {
            fx->service().on("GET", "/api/resumes", FakeReply::stream(stream));
            // The wrapper turns a task with a result into one without, to fit the variable. The
            // path is a parameter, not a capture: parameters are copied into the coroutine, while
            // captures live in the lambda, which is gone at the end of this statement.
            task = [](QString path) -> QCoro::Task<void> { co_await getThrough(path); }("api/resumes");
        } else if (kind == "sign-in") {
            fx->service().on("POST", "/auth/v1/otp", FakeReply::stream(stream, 200, "application/json"));
            task = account().sendCode("ada@example.com");
        } else {
            fx->service().on("GET", "/api/config", FakeReply::stream(stream, 200, "application/json"));
            // A cached configuration would be returned without a request, and the endless reply
            // would never be asked for.
            account().clearConfig();
            task = [](Account* account) -> QCoro::Task<void> { co_await account->fetchConfig(); }(&account());
        }
        // Fills in the address for the configuration row; the other texts already had their
        // placeholder replaced by the limit.
        const QString expected = error.contains("%1") ? error.arg(fx->service().url().toString()) : error;
        // Allows a full minute, since 32 MiB has to pass through the event loop before the limit
        // is reached.
        QCOMPARE(errorOf(std::move(*task), 60000), expected);
        // Seen from the server's side: an error alone would not prove that the download has
        // stopped. The bound below gives 10 MiB for a 1 MiB limit and 72 MiB for 32 MiB, far under
        // the sender's own stop mark.
        QVERIFY(stream->waitForClientClose());
        // What the network held on its way counts too, but nothing near the end of a reply
        // that has none.
        QVERIFY2(endless.sent() <= 2 * limit + 8 * 1024 * 1024, qPrintable(QString::number(endless.sent())));
        // A reply that is too long says nothing about the tokens, so it must not sign the user
        // out.
        QVERIFY(account().isSignedIn());
    }

    // ---- the keyring ----

    void startingWithStoredTokensShowsTheUserSignedIn_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("tokens stored") << true;
        QTest::newRow("nothing stored") << false;
    }
    void startingWithStoredTokensShowsTheUserSignedIn() {
        QFETCH(bool, stored);
        // Makes tokens the service accepts without telling Account, so they can be put in the
        // keyring as if an earlier run had left them.
        const Account::Tokens tokens = fx->issueTokens("grace@example.com");
        if (stored)
            fx->keychain().setItem(Constants::keychainService, "account-tokens",
                                   QString::fromUtf8(tokens.toJson()));
        // The keyring is locked, its unlock prompt on screen.
        fx->keychain().hold();
        // Created before the restart, so it sees both changes: restoring begins and restoring
        // ends.
        QSignalSpy restoring(&account(), &Account::isRestoringChanged);
        seam().restart();
        QVERIFY(account().isRestoring());
        QCOMPARE(account().email(), QString());
        // A request made while the keyring is still being read must wait. Failing at once would
        // tell a signed-in user that they are signed out.
        QCoro::Task<QByteArray> request = getThrough("api/resumes");
        QTest::qWait(20);
        QVERIFY(!request.isReady());

        fx->keychain().release();
        // Checked without running the event loop: by the time release() returns, the answer has
        // been taken.
        QVERIFY(!account().isRestoring());
        QCOMPARE(restoring.size(), 2);
        QCOMPARE(account().email(), stored ? tokens.email : QString());
        // The waiting request now goes either way: it is sent with the restored tokens, or it ends
        // as signed out because nothing was stored.
        QCOMPARE(errorOf(std::move(request)), stored ? QString() : kSignedOutText);
    }

    // A keyring that does not answer (locked, nobody at its unlock prompt yet) signs nobody
    // out: after keyringWaitMs who is signed in is unknown and nothing stored is touched.
    // Trying again waits for the read under way, and its late answer (the user unlocks the
    // keyring, whenever that is) is taken.
    void aKeyringThatAnswersLateSignsNobodyOut() {
        // Account's keyring time limit follows this clock, so the test can step up to the limit
        // and over it without waiting.
        FakeClock clock;
        const Account::Tokens tokens = fx->issueTokens("grace@example.com");
        const QString item = QString::fromUtf8(tokens.toJson());
        fx->keychain().setItem(Constants::keychainService, "account-tokens", item);
        fx->keychain().hold();
        seam().restart();
        // Both counts are taken after the restart, so its read is already included and any further
        // one would show.
        const int writes = fx->keychain().writeCalls();
        const int reads = fx->keychain().readCalls();
        // One millisecond short of the limit it is still restoring; the next one ends the wait.
        clock.advance(Account::keyringWaitMs - 1);
        QVERIFY(account().isRestoring());
        clock.advance(1);
        QVERIFY(!account().isRestoring());
        QVERIFY(account().keyringUnanswered());
        // No answer is not an error, so there is no error text. A keyring that does fail gives
        // one, as aKeyringThatFailsSignsNobodyOut() checks.
        QCOMPARE(account().keyringError(), QString());
        QCOMPARE(account().email(), QString());
        // Past the limit a request no longer waits but fails right away, though the user has not
        // been signed out for good.
        QCOMPARE(errorOf(getThrough("api/resumes")), kSignedOutText);

        // Still locked: trying again waits for the same read, and says so again.
        account().readStoredSignInAgain();
        QVERIFY(account().isRestoring());
        QVERIFY(!account().keyringUnanswered());
        // The new try gets the full waiting time again.
        clock.advance(Account::keyringWaitMs);
        QVERIFY(account().keyringUnanswered());
        // An unchanged count shows that trying again joined the pending read. A second read could
        // bring up another unlock prompt.
        QCOMPARE(fx->keychain().readCalls(), reads);

        // Unlocked long after: the answer is taken without another try.
        clock.advance(10 * Account::keyringWaitMs);
        fx->keychain().release();
        // The answer may pass through the event loop before it shows, hence the check that
        // retries.
        QTRY_COMPARE(account().email(), tokens.email);
        QVERIFY(!account().keyringUnanswered());
        QVERIFY(!account().isRestoring());
        QCOMPARE(errorOf(getThrough("api/resumes")), QString());
        // Neither the time-outs nor the late answer rewrote or removed the item.
        QCOMPARE(fx->keychain().item(Constants::keychainService, "account-tokens"), item);
        QCOMPARE(fx->keychain().writeCalls(), writes);
        QCOMPARE(fx->keychain().readCalls(), reads);
    }

    // A late answer is taken only while nothing else changed the sign-in: after a sign-out it
    // brings nobody back.
    void aLateAnswerAfterASignOutIsDropped() {
        FakeClock clock;
        const Account::Tokens tokens = fx->issueTokens("grace@example.com");
        fx->keychain().setItem(Constants::keychainService, "account-tokens",
                               QString::fromUtf8(tokens.toJson()));
        fx->keychain().hold();
        seam().restart();
        clock.advance(Account::keyringWaitMs);
        QVERIFY(account().keyringUnanswered());
        // Signs out while it is unknown whether anyone is signed in. The stored item must go even
        // so, or the next start would bring the user back.
        account().signOut();
        fx->keychain().release();
        // The removal waits behind the held keyring and takes effect after the release.
        QTRY_VERIFY(!fx->keychain().item(Constants::keychainService, "account-tokens"));
        QCOMPARE(account().email(), QString());
        QVERIFY(!account().keyringUnanswered());
        QVERIFY(!account().isRestoring());
    }

    // Only "nothing stored" is signed out. A keyring that stays locked (its prompt closed),
    // is not there, or errs says what went wrong, signs nobody out and overwrites nothing;
    // once it is put right, trying again brings the stored sign-in.
    void aKeyringThatFailsSignsNobodyOut_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("kind");
        QTest::newRow("unlock prompt cancelled") << "cancelled" << int(SecretStoreError::Kind::locked);
        QTest::newRow("no keyring") << "failure" << int(SecretStoreError::Kind::unavailable);
        QTest::newRow("the keyring errs") << "failure" << int(SecretStoreError::Kind::failed);
    }
    void aKeyringThatFailsSignsNobodyOut() {
        QFETCH(QString, failure);
        QFETCH(int, kind);
        FakeClock clock;
        MemorySecretStore& keyring = fx->keychain();
        const Account::Tokens tokens = fx->issueTokens("grace@example.com");
        const QString item = QString::fromUtf8(tokens.toJson());
        keyring.setItem(Constants::keychainService, "account-tokens", item);
        const int writes = keyring.writeCalls();
        // The two kinds of failure need a different order. A prompt has to be open before it can
        // be cancelled, so the keyring is held before the restart and cancelled after it; a plain
        // failure must be in place before the restart reads.
        if (failure == "cancelled")
            keyring.hold();
        else
            keyring.setFailure(SecretStoreError::Kind(kind));
        seam().restart();
        if (failure == "cancelled")
            keyring.cancelPrompt();
        QTRY_VERIFY(!account().isRestoring());
        QVERIFY(account().keyringUnanswered());
        // Built from the same kind and detail text that the test's keyring uses, so the user sees
        // the error's own description.
        QCOMPARE(account().keyringError(),
                 SecretStoreError(SecretStoreError::Kind(kind), "the test's keyring erred").description());
        QCOMPARE(account().email(), QString());
        QCOMPARE(errorOf(getThrough("api/resumes")), kSignedOutText);
        // A failed read must not be taken for an empty keyring, which would put the stored sign-in
        // at risk.
        QCOMPARE(keyring.item(Constants::keychainService, "account-tokens"), item);

        // Both causes are undone whichever row is running, so the rest of the test is the same for
        // all three.
        keyring.release();
        keyring.setFailure(std::nullopt);
        // Unlike the late answer, the first read has ended with an error, so nothing more would
        // come of it without a new try.
        account().readStoredSignInAgain();
        QTRY_COMPARE(account().email(), tokens.email);
        QVERIFY(!account().keyringUnanswered());
        QCOMPARE(account().keyringError(), QString());
        QCOMPARE(keyring.item(Constants::keychainService, "account-tokens"), item);
        QCOMPARE(keyring.writeCalls(), writes);
    }

    // Once read or saved, the tokens are at hand: requests never wait for the keyring.
    void requestsNeverWaitForTheKeyring() {
        // Signs in before the keyring is held, so the tokens are already in memory. A request that
        // read the keyring would hang, and the limit of 5000 ms turns that into a failure.
        fx->signIn();
        fx->keychain().hold();
        const int reads = fx->keychain().readCalls();
        QCOMPARE(errorOf(getThrough("api/resumes"), 5000), QString());
        QCOMPARE(errorOf(getThrough("api/roles"), 5000), QString());
        QCOMPARE(fx->keychain().readCalls(), reads);
        fx->keychain().release();
    }

    // A refresh stores its tokens in the keyring behind the requests that wait for them.
    void aRefreshDoesNotWaitForTheKeyring() {
        FakeClock clock;
        // Thirty seconds left makes the next request refresh, which in turn wants to write the new
        // tokens.
        fx->signIn("ada@example.com", 30);
        fx->keychain().hold();
        QCOMPARE(errorOf(getThrough("api/resumes"), 5000), QString());
        QCOMPARE(fx->service().count("POST", "/auth/v1/token"), 1);
        // The request is done while the write is still held: memory has the new token, the keyring
        // the old one. After the release they agree.
        QVERIFY(stored()->access != seam().tokens()->access);
        fx->keychain().release();
        QCOMPARE(stored()->access, seam().tokens()->access);
    }

    // Signing out while a refresh is under way: the refresh's tokens are dropped.
    void signOutDuringARefreshWins() {
        FakeClock clock;
        fx->signIn("ada@example.com", 10);
        // The slow reply, and the wait for the request below, make sure the sign-out falls between
        // the refresh's request and its answer.
        fx->slowDownRefreshes(200);
        QSignalSpy emailChanged(&account(), &Account::emailChanged);
        QCoro::Task<QString> refreshing = account().validAccessToken(false);
        QVERIFY(fx->service().waitForRequest("POST", "/auth/v1/token"));
        account().signOut();
        // The caller waiting for the token gets an error, not the token the service was about to
        // issue.
        QCOMPARE(errorOf(std::move(refreshing)), kSignedOutText);
        QTest::qWait(50);
        QVERIFY(!account().isSignedIn());
        // One change, from the sign-out. A second would mean that the late reply had signed the
        // user in again.
        QCOMPARE(emailChanged.size(), 1);
        QVERIFY(!seam().tokens());
        QCOMPARE(fx->keychain().itemCount(Constants::keychainService, "account-tokens"), 0);
    }

    // ---- the sender ----

    void refusedPostIsResentWithItsBody() {
        // The body has to outlive the first attempt so that the repeat can send it.
        fx->signIn();
        const QJsonObject body{{"question", "Why us?"}, {"count", 3}};
        fx->service().enqueue("POST", "/api/echo", FakeReply::json(401, QJsonObject{}));
        fx->service().enqueue("POST", "/api/echo", FakeReply::raw(200, "ok"));
        QCOMPARE(runTask(getThrough("api/echo", body)), QByteArray("ok"));
        const auto calls = fx->service().requests("POST", "/api/echo");
        QCOMPARE(calls.size(), 2);
        for (const FakeRequest& call : calls) {
            QCOMPARE(call.json(), body);
            QCOMPARE(call.header("Content-Type"), QByteArray("application/json"));
        }
        // The bytes are the same, not just the JSON: the repeat changes the token and leaves the
        // body as it was built.
        QCOMPARE(calls[1].body, calls[0].body);
    }

    // A request that outlives its time limit says so, whichever request it was.
    void timeOutSaysSo() {
        fx->signIn();
        fx->service().on("GET", "/api/slow", FakeReply::never());
        const QString path = QStringLiteral("api/slow");
        ServiceRequest request = runTask(account().authorizedRequest(path, "GET"));
        // Shortens the builder's one minute to 200 ms, so the test ends quickly. The service takes
        // the request and never answers.
        request.request.setTransferTimeout(200);
        QCOMPARE(errorOf(account().send(std::move(request))), QString("The request timed out."));
    }

    // ---- the keychain item ----

    void keychainRoundTrip() {
        Account::Tokens t;
        t.access = "acc";
        t.refresh = "ref";
        // The 678 milliseconds check that the fraction of a second survives storage.
        t.expiresAt = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
        t.email = "ada@example.com";
        runTask(seam().saveTokens(t));
        // Saving twice must replace the item, not add a second one.
        runTask(seam().saveTokens(t));
        QCOMPARE(fx->keychain().itemCount(Constants::keychainService, "account-tokens"), 1);
        const auto back = runTask(seam().loadTokens());
        QCOMPARE(back->access, t.access);
        QCOMPARE(back->refresh, t.refresh);
        QCOMPARE(back->email, t.email);
        // The time is stored as a floating-point number of seconds, so rounding may move it by a
        // millisecond.
        QVERIFY(qAbs(back->expiresAt.msecsTo(t.expiresAt)) <= 1);
        // Seconds since 2001 as a number, beside the other keys.
        const auto stored = QJsonDocument::fromJson(
                                fx->keychain().item(Constants::keychainService, "account-tokens")->toUtf8())
                                .object();
        // From the start of 2001 to 2 January 2027 is 9497 days, or 820540800 s; 03:04:05.678 adds
        // 11045.678 s. The literal is worked out apart from the code, so it catches a change of
        // epoch or unit that a round trip would miss.
        QCOMPARE(stored.value("expiresAt").toDouble(), 820551845.678);
    }

    void damagedItems_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("loads");
        // The %1 is filled with the running service's origin, so a row fails because of its named
        // defect and not because the tokens belong elsewhere.
        QTest::newRow("missing email")
            << "{\"access\":\"a\",\"refresh\":\"r\",\"expiresAt\":1,\"origin\":\"%1\"}" << false;
        QTest::newRow("expiry as text")
            << "{\"access\":\"a\",\"refresh\":\"r\",\"expiresAt\":\"1\",\"email\":\"e\",\"origin\":\"%1\"}"
            << false;
        QTest::newRow("not json") << "a=b" << false;
        // Unknown keys are ignored. The expiry is one second into 2001, long past, and the item
        // still loads: expiry is dealt with when a token is needed, not on loading.
        QTest::newRow("extra key") << "{\"access\":\"a\",\"refresh\":\"r\",\"expiresAt\":1,\"email\":\"e\","
                                      "\"x\":1,\"origin\":\"%1\"}"
                                   << true;
    }
    void damagedItems() {
        QFETCH(QString, item);
        QFETCH(bool, loads);
        const QString origin = QString("http://127.0.0.1:%1").arg(fx->service().port());
        fx->keychain().setItem(Constants::keychainService, "account-tokens", item.arg(origin));
        QCOMPARE(runTask(seam().loadTokens()).has_value(), loads);
    }

    // ---- safety ----

    void plainHttpOnlyOnThisMachine_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("remote http") << "http://svc.example" << false;
        QTest::newRow("https") << "https://svc.example" << true;
        QTest::newRow("localhost") << "http://localhost:9" << true;
        // The whole 127 block is loopback, not just 127.0.0.1.
        QTest::newRow("127.0.0.9") << "http://127.0.0.9:9" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:9" << true;
    }
    void plainHttpOnlyOnThisMachine() {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        Defaults::setValue("account.server", address);
        // Drops a configuration that belongs to the previous address.
        account().clearConfig();
        const QString error = errorOf(account().sendCode("ada@example.com"));
        // Looks for this one complaint and no more, because an allowed address may still fail here
        // for other reasons, such as nobody answering.
        QCOMPARE(error.contains("must use https"), !allowed);
        fx->signIn();
        // The same rule holds for requests made after sign-in, which would carry the token in the
        // clear.
        QCOMPARE(errorOf(account().authorizedRequest("api/profile", "GET")).contains("must use https"),
                 !allowed);
    }

    // The server's own address is allowed, as it is on this machine, but the auth service it names
    // is remote and uses plain http. The rule therefore applies to addresses from the
    // configuration too, before any code request is sent.
    void insecureAuthServiceRefused() {
        fx->service().on("GET", "/api/config",
                         FakeReply::json(200, QJsonObject{{"supabaseUrl", "http://auth.example"},
                                                          {"supabaseAnonKey", "k"}}));
        QVERIFY(errorOf(account().sendCode("ada@example.com")).contains("must use https"));
        QCOMPARE(fx->service().count("POST", "/auth/v1/otp"), 0);
    }

    // The settings clear the cached configuration at every keystroke in the address field
    // and commit the address when the field loses focus. Typing never signs the user out nor
    // asks the keyring; the tokens still never travel to another service.
    void typingAnAddressKeepsTheUserSignedIn() {
        fx->signIn();
        // Puts a configuration in the cache, so the check after the loop shows that it was really
        // cleared.
        runTask(account().fetchConfig());
        FakeService other;
        QSignalSpy emailChanged(&account(), &Account::emailChanged);
        const int reads = fx->keychain().readCalls();
        const QString typed = other.url().toString();
        // Goes through the address one character at a time, as typing would. Some of the prefixes
        // are no address at all, others are valid ones with a shorter port.
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            Defaults::setValue("account.server", typed.left(n));
            account().clearConfig();
        }
        QVERIFY(!account().config());
        QCOMPARE(account().email(), QString("ada@example.com"));
        QCOMPARE(emailChanged.size(), 0);
        QCOMPARE(fx->keychain().readCalls(), reads);
        // The address is complete but not yet applied. The user still appears signed in, yet the
        // tokens belong to the first server, so no request is built for this one.
        QCOMPARE(errorOf(account().authorizedRequest("api/profile", "GET")), kSignedOutText);
        QCOMPARE(other.requests().size(), 0);

        // Applying the address is what makes the change visible: the user now counts as signed
        // out, with one signal.
        account().applyServerAddress();
        QVERIFY(!account().isSignedIn());
        QCOMPARE(emailChanged.size(), 1);
        Defaults::setValue("account.server", fx->service().url().toString());
        account().clearConfig();
        // Going back brings the sign-in back. The unchanged read count at the end shows that it
        // came from memory, so applying another address sets the tokens aside and doesn't delete
        // them.
        account().applyServerAddress();
        QCOMPARE(account().email(), QString("ada@example.com"));
        QVERIFY(!errorOf(getThrough("api/profile")).contains("signed out"));
        QCOMPARE(fx->keychain().readCalls(), reads);
    }

    // The second service listens on another port and so is another origin. Following the redirect
    // would take the user's token there, so the request ends in an error instead.
    void redirectsStayOnTheSameOrigin() {
        fx->signIn();
        FakeService elsewhere;
        fx->service().on("GET", "/api/profile",
                         FakeReply::empty(302).withHeader("Location", elsewhere.url().toString().toUtf8() +
                                                                          "/api/profile"));
        QVERIFY(!errorOf(getThrough("api/profile")).isEmpty());
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    // Tokens that can't be stored fail the whole sign-in, with an error that names the keyring.
    // Otherwise the user would seem signed in and be signed out at the next start.
    void unstorableSignInFails() {
        fx->keychain().setFailWrites(true);
        const QString error = errorOf(account().verify("ada@example.com", fx->service().expectedCode()));
        QVERIFY(error.contains("keyring"));
        QVERIFY(!account().isSignedIn());
    }

    void secretsNeverReachTheLog() {
        // Starts recording before the first request, so the log of the whole sign-in is covered.
        LogRecorder log;
        FakeClock clock;
        runTask(account().sendCode("ada@example.com"));
        runTask(account().verify("ada@example.com", fx->service().expectedCode()));
        // Copied now, because the refused refresh below drops the tokens.
        const auto tokens = seam().tokens();
        clock.advance(3600 * 1000);
        fx->service().on("POST", "/auth/v1/token", FakeReply::json(400, QJsonObject{{"error", "bad"}}));
        // The result is ignored on purpose: the call is there for what a refused refresh writes to
        // the log.
        errorOf(account().validAccessToken(false));
        const QString all = log.lines().join('\n');
        for (const QString& secret :
             {tokens->access, tokens->refresh, fx->service().expectedCode(), fx->service().anonKey()})
            QVERIFY2(!all.contains(secret), qPrintable(all));
    }
};

// The class is declared in a source file, so the code generated for Q_OBJECT comes in through the
// .moc include below; without it the test doesn't link.
KESTROVA_TEST_MAIN(TestAccount)
#include "tst_account.moc"
