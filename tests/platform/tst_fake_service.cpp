/*
 * Drives a FakeService over real loopback connections and checks its parsing, routing, reply
 * framing, streams, broken replies and sign-in tokens from the client's side. Ordinary requests go
 * through QNetworkAccessManager by way of get() and postJson(), and finish() turns each reply into
 * an Answer; RawClient takes over where the exact bytes or their split matter. init() builds a new
 * fake and client for each run, so routes, recorded requests and connection counts start empty.
 * contractNamesWhatDrifts needs no network: it hands requests built by hand to
 * ServiceContract::problems().
 */
#include "FakeClock.h"
#include "FakeService.h"
#include "ServiceContract.h"
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>

namespace {

// A copy of what a reply brought, usable after the reply itself is deleted. A status of 0 means
// that no HTTP status ever arrived.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
    // A body that is not a JSON object gives an empty object, so a lookup in it yields a default
    // value and the comparison in the test fails, not the parsing.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Waits for a reply of the test's own client and takes it apart.
Answer finish(QNetworkReply* reply, int timeoutMs = 5000) {
    // Takes over the reply: it is handed to deleteLater() below, so the caller must not use it
    // afterwards. The wait runs the event loop, which lets timers and sockets of this thread go on
    // meanwhile.
    Answer answer;
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs)) {
        // abort() would leave OperationCanceledError on the reply, the same error as Qt's own
        // transfer timeout. Setting TimeoutError by hand keeps the two apart.
        reply->abort();
        answer.error = QNetworkReply::TimeoutError;
    } else {
        answer.error = reply->error();
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted reply is closed and can't be read. Where a readyRead handler has already taken
    // bytes, only the rest is found here.
    if (reply->isOpen())
        answer.body = reply->readAll();
    answer.contentType = reply->rawHeader("Content-Type");
    reply->deleteLater();
    return answer;
}

// A raw client for what QNetworkAccessManager never sends: requests split at chosen bytes,
// pipelining, malformed heads.
class RawClient {
public:
    explicit RawClient(quint16 port) {
        // waitForConnected() runs no event loop. The system completes the connection for a
        // listening socket by itself, so this works before the fake has accepted it.
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_connected = m_socket.waitForConnected(5000);
    }
    bool connected() const { return m_connected; }

    // Each piece reaches the server in a read of its own: the bytes are on the loopback
    // once flush() returns, and the event loop hands them over before the next piece.
    void send(const QList<QByteArray>& pieces) {
        for (const QByteArray& piece : pieces) {
            m_socket.write(piece);
            m_socket.flush();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
    // Reads until the received bytes contain text count times, or the connection closes.
    bool readUntil(const QByteArray& text, int count = 1, int timeoutMs = 5000) {
        return QTest::qWaitFor(
            [&] {
                // The count covers everything received since the connection was made, not just
                // this call. Waiting for a second occurrence of the same text therefore needs
                // count 2; with 1 the call returns at once.
                m_received += m_socket.readAll();
                return m_received.count(text) >= count;
            },
            timeoutMs);
    }
    bool waitForClose(int timeoutMs = 5000) {
        return QTest::qWaitFor(
            [&] {
                // Reading goes on during the wait, so received() afterwards holds the bytes that
                // came before the close.
                m_received += m_socket.readAll();
                return m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
    }
    QByteArray received() const { return m_received; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_connected = false;
};

// The cuts are offsets from the start of bytes, in ascending order. {3, 9} gives bytes 0 to 2,
// bytes 3 to 8 and the rest; no cuts give the whole in one piece.
QList<QByteArray> splitAt(const QByteArray& bytes, QList<int> cuts) {
    QList<QByteArray> pieces;
    int from = 0;
    for (int cut : cuts) {
        pieces << bytes.mid(from, cut - from);
        from = cut;
    }
    pieces << bytes.mid(from);
    return pieces;
}

using ReplyFactory = std::function<FakeReply()>;

} // namespace

// Lets test rows carry a factory in a QVariant. The macro specialises a template of the global
// namespace, so it stands outside the unnamed one.
Q_DECLARE_METATYPE(ReplyFactory)

class TestFakeService : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> fake;
    std::unique_ptr<QNetworkAccessManager> nam;

    QNetworkRequest request(const QString& pathAndQuery) const {
        // The text is joined before QUrl parses it, so a test writes path and query with the
        // percent-encoding it wants to send. The path must bring its own leading "/", as url()
        // ends with the port.
        QNetworkRequest r(QUrl(fake->url().toString() + pathAndQuery));
        // Ends a request that stalls, so a fake that fails to answer costs a test seconds and not
        // the whole run.
        r.setTransferTimeout(5000);
        return r;
    }
    Answer get(const QString& path) { return finish(nam->get(request(path))); }
    // Neither the key nor a token is added by itself: a test of a refusal just leaves them out,
    // and others pass apikey() or bearer().
    Answer postJson(const QString& path, const QJsonObject& body,
                    QList<QPair<QByteArray, QByteArray>> headers = {}) {
        QNetworkRequest r = request(path);
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        for (const auto& [name, value] : headers)
            r.setRawHeader(name, value);
        return finish(nam->post(r, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    }
    QPair<QByteArray, QByteArray> apikey() const { return {"apikey", fake->anonKey().toUtf8()}; }
    static QPair<QByteArray, QByteArray> bearer(const QString& token) {
        return {"Authorization", "Bearer " + token.toUtf8()};
    }

private Q_SLOTS:
    void init() {
        TestEnv::reset();
        fake = std::make_unique<FakeService>();
        // These tests try the fake's own mechanics with requests the service would refuse.
        fake->setStrict(false);
        nam = std::make_unique<QNetworkAccessManager>();
        // A failure here makes Qt Test skip the test function, so a fake that could not listen is
        // reported as such and not as a row of connection errors.
        QVERIFY(fake->isListening());
    }
    void cleanup() {
        // The client goes first, so its connections and replies end while the fake is still there.
        nam.reset();
        fake.reset();
    }

    // What the strict fake refuses, and what it takes.
    void contractNamesWhatDrifts_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("pathAndQuery");
        QTest::addColumn<QByteArray>("headers"); // "Name: value" lines
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("problem"); // part of the problems; empty: none
        // Header blocks shared by the rows: service has the token and the app version, json adds
        // the type of a body. Rows without a body take service, except where the superfluous type
        // is the point.
        const QByteArray service = "Authorization: Bearer t\nX-App-Version: 0.1.0";
        const QByteArray json = service + "\nContent-Type: application/json";
        // An upload without problems, as its own row proves. The rows after it change one detail
        // each, so a complaint can only come from that detail.
        const QByteArray upload =
            R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","startedAt":"2025-03-01T14:05:09Z",)"
            R"("endedAt":"2025-03-01T14:35:09Z","turns":[{"speaker":"Panel","text":"Why?",)"
            R"("at":"2025-03-01T14:06:00Z"}],"answers":[],"title":"Interview"})";
        const QByteArray liveSetup =
            R"({"kind":"live","structure":"star","length":"short","english":"american",)"
            R"("extraContext":""})";
        QTest::newRow("an upload") << QByteArray("POST") << "/api/sessions" << json << upload << "";
        QTest::newRow("an upload naming its owner")
            << QByteArray("POST") << "/api/sessions" << json
            << QByteArray(upload).replace("\"title\"", "\"account\":\"ada@example.com\",\"title\"")
            << "\"account\"";
        // 15:05:09+01:00 is the same instant as 14:05:09Z, so it is the notation that is refused
        // and not the time.
        QTest::newRow("an upload in local time")
            << QByteArray("POST") << "/api/sessions" << json
            << QByteArray(upload).replace("14:05:09Z", "15:05:09+01:00") << "\"startedAt\"";
        QTest::newRow("an upper-case id in the path")
            << QByteArray("DELETE") << "/api/sessions/E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << service
            << QByteArray() << "lower-case id";
        QTest::newRow("an upper-case session header")
            << QByteArray("GET") << "/api/profile"
            << service + "\nX-Session-Id: E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << QByteArray()
            << "X-Session-Id";
        QTest::newRow("a Content-Type without a body")
            << QByteArray("POST") << "/api/account/terms" << json << QByteArray() << "Content-Type";
        QTest::newRow("no app version")
            << QByteArray("GET") << "/api/roles" << QByteArray("Authorization: Bearer t") << QByteArray()
            << "X-App-Version";
        // The setup has a single "}", its last character, so the replacement appends the questions
        // field inside the object. The "}" added after it closes the outer object.
        QTest::newRow("a live setup with questions")
            << QByteArray("POST") << "/api/answer/warm" << json
            << "{\"setup\":" + QByteArray(liveSetup).replace("}", ",\"questions\":[]}") + "}"
            << "\"questions\"";
        QTest::newRow("a warm-up") << QByteArray("POST") << "/api/answer/warm" << json
                                   << "{\"setup\":" + liveSetup + "}"
                                   << "";
        // The configuration is fetched before anyone has signed in, so here a token is the
        // problem, while the other /api rows carry one.
        QTest::newRow("a configuration request with a token")
            << QByteArray("GET") << "/api/config" << QByteArray("Authorization: Bearer t") << QByteArray()
            << "Authorization";
        // The sign-out row after this one differs only in having no Content-Type, and it passes.
        QTest::newRow("a sign-out with a form body")
            << QByteArray("POST") << "/auth/v1/logout?scope=local"
            << QByteArray(
                   "apikey: k\nAuthorization: Bearer t\nContent-Type: application/x-www-form-urlencoded")
            << QByteArray() << "Content-Type";
        QTest::newRow("a sign-out") << QByteArray("POST") << "/auth/v1/logout?scope=local"
                                    << QByteArray("apikey: k\nAuthorization: Bearer t") << QByteArray() << "";
        QTest::newRow("a code request without the key")
            << QByteArray("POST") << "/auth/v1/otp" << QByteArray("Content-Type: application/json")
            << QByteArray(R"({"email":"a@b.c","create_user":true})") << "apikey";
        // The grant type belongs in the query, as in /auth/v1/token?grant_type=refresh_token; the
        // refresh token in the body does not stand in for it.
        QTest::newRow("a refresh without its grant")
            << QByteArray("POST") << "/auth/v1/token"
            << QByteArray("apikey: k\nContent-Type: application/json")
            << QByteArray(R"({"refresh_token":"r"})") << "grant_type";
        QTest::newRow("a rating as text")
            << QByteArray("POST") << "/api/answer-feedback" << json
            << QByteArray(R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","question":"q","answer":"a",)"
                          R"("rating":"1","reason":""})")
            << "\"rating\"";
    }
    void contractNamesWhatDrifts() {
        QFETCH(QByteArray, method);
        QFETCH(QString, pathAndQuery);
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, body);
        QFETCH(QString, problem);
        FakeRequest request;
        request.method = method;
        // The first "?" splits the two: "/auth/v1/logout?scope=local" gives that path and the
        // query "scope=local". Without a "?" the query is empty.
        request.path = pathAndQuery.section(QLatin1Char('?'), 0, 0);
        request.query = pathAndQuery.section(QLatin1Char('?'), 1);
        for (const QByteArray& line : headers.split('\n')) {
            if (line.isEmpty())
                continue;
            // Only the first colon separates, so a value may contain more of them. "X-App-Version:
            // 0.1.0" becomes the name and "0.1.0", without the blank.
            const qsizetype colon = line.indexOf(':');
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        request.body = body;
        const QString problems = ServiceContract::problems(request).join(QLatin1Char('\n'));
        // A row that names a problem passes if it is among those found, so one request may have
        // several. A row with an empty problem allows none.
        if (problem.isEmpty())
            QVERIFY2(problems.isEmpty(), qPrintable(problems));
        else
            QVERIFY2(problems.contains(problem), qPrintable(problems));
    }

    void listensOnLoopbackAtARandomPort() {
        QCOMPARE(fake->url().toString(), QStringLiteral("http://127.0.0.1:%1").arg(fake->port()));
        QVERIFY(fake->port() != 0);
        // Both fakes listen at the same time, so a fixed port could not serve them both.
        FakeService second;
        QVERIFY(second.port() != fake->port());
    }

    void keepAliveCarriesSeveralRequests() {
        fake->on("GET", "/one", FakeReply::raw(200, "first"));
        fake->on("POST", "/two", FakeReply::json(201, QJsonObject{{"ok", true}}));
        // get() returns only when the first reply is complete. Started side by side, the two
        // requests could have gone out on separate connections, and the count of 1 below would not
        // hold.
        QCOMPARE(get("/one").body, QByteArray("first"));
        const Answer second = postJson("/two", QJsonObject{{"n", 2}});
        QCOMPARE(second.status, 201);
        QCOMPARE(second.json().value("ok").toBool(), true);
        QCOMPARE(fake->connectionsAccepted(), 1);
        const QList<FakeRequest> seen = fake->requests();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].connection, seen[1].connection);
    }

    // Every framing must leave the connection ready for the next request, or the second
    // request on it fails.
    void replyFramingKeepsTheConnectionUsable_data() {
        // The rows hold factories, not replies, so each reply is built when its row runs.
        QTest::addColumn<ReplyFactory>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("json") << ReplyFactory([] {
            return FakeReply::json(200, QJsonObject{{"a", 1}});
        }) << 200 << QByteArray("{\"a\":1}")
                              << QByteArray("application/json");
        // The body may be any JSON value, not just an object. The quotes are part of the bytes,
        // and the slash is not escaped.
        QTest::newRow("json text value")
            << ReplyFactory([] { return FakeReply::json(200, QJsonValue("x/y")); }) << 200
            << QByteArray("\"x/y\"") << QByteArray("application/json");
        QTest::newRow("raw") << ReplyFactory([] { return FakeReply::raw(500, "oops"); }) << 500
                             << QByteArray("oops") << QByteArray("text/plain; charset=utf-8");
        // A 204 has no body by definition, while an empty 200 has to state that its length is
        // zero, or the client would wait for more. Both come without a Content-Type.
        QTest::newRow("empty 204") << ReplyFactory([] { return FakeReply::empty(204); }) << 204
                                   << QByteArray() << QByteArray();
        QTest::newRow("empty 200") << ReplyFactory([] { return FakeReply::empty(200); }) << 200
                                   << QByteArray() << QByteArray();
        QTest::newRow("chunked in pieces")
            << ReplyFactory([] { return FakeReply::raw(200, "abcdefghij").chunked(3); }) << 200
            << QByteArray("abcdefghij") << QByteArray("text/plain; charset=utf-8");
        // The name is given in lower case on purpose: it must replace the default type whatever
        // its case and not add a second header.
        QTest::newRow("content type replaced")
            << ReplyFactory([] { return FakeReply::raw(200, "x").withHeader("content-type", "text/csv"); })
            << 200 << QByteArray("x") << QByteArray("text/csv");
    }
    void replyFramingKeepsTheConnectionUsable() {
        QFETCH(ReplyFactory, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        fake->on("GET", "/framed", reply());
        fake->on("GET", "/after", FakeReply::raw(200, "after"));
        const Answer first = get("/framed");
        QCOMPARE(first.status, status);
        QCOMPARE(first.body, body);
        QCOMPARE(first.contentType, contentType);
        // Bytes left over from the first reply, or missing from it, would spoil this one. Had the
        // fake closed the connection instead, the count below would be 2.
        const Answer second = get("/after");
        QCOMPARE(second.error, QNetworkReply::NoError);
        QCOMPARE(second.body, QByteArray("after"));
        QCOMPARE(fake->connectionsAccepted(), 1);
    }

    void recordsMethodPathRawQueryHeadersAndBody() {
        QNetworkRequest r = request("/api/a%20b?fields=id&x=a%20b+c&empty=");
        r.setRawHeader("X-First", "1");
        r.setRawHeader("X-Second", "two");
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QByteArray body = "{\"id\":\"abc\",\"n\":[1,2]}";
        // No route is set for this path and the answer is ignored: a request is recorded whatever
        // it is answered with.
        finish(nam->sendCustomRequest(r, "PUT", body));

        // Recorded paths are percent-decoded, so "/api/a%20b" is looked up with a plain space.
        const auto seen = fake->last("PUT", "/api/a b");
        QVERIFY(seen);
        QCOMPARE(seen->method, QByteArray("PUT"));
        // The query stays as it was sent, and queryValue() decodes it. Only percent-encoding is
        // undone: "a%20b+c" becomes "a b+c", with its plus sign kept.
        QCOMPARE(seen->query, QStringLiteral("fields=id&x=a%20b+c&empty="));
        QCOMPARE(seen->queryValue("x"), QStringLiteral("a b+c"));
        QCOMPARE(seen->body, body);
        QCOMPARE(seen->json().value("id").toString(), QStringLiteral("abc"));
        QCOMPARE(seen->header("x-second"), QByteArray("two"));
        QVERIFY(seen->hasHeader("CONTENT-TYPE"));
        QVERIFY(!seen->hasHeader("X-Third"));
        // A missing header reads as empty, so hasHeader() is needed to tell it from one sent
        // without a value.
        QCOMPARE(seen->header("X-Third"), QByteArray());
        QStringList names;
        for (const auto& header : seen->headers)
            names << QString::fromLatin1(header.first);
        // indexOf() gives -1 for a missing name, which would pass the comparison below as
        // "earlier". This check rules that out.
        QVERIFY(names.indexOf("X-First") >= 0);
        QVERIFY(names.indexOf("X-First") < names.indexOf("X-Second"));
        QCOMPARE(fake->count("PUT", "/api/a b"), 1);
        QCOMPARE(fake->count("GET", "/api/a b"), 0);
    }

    // Requests arriving in arbitrary pieces, with bodies framed either way, pipelined on one
    // connection.
    void readsRequestsInAnyPieces_data() {
        QTest::addColumn<QList<int>>("cuts");
        const QByteArray wire = pipelined();
        QTest::newRow("all at once") << QList<int>{};
        QTest::newRow("inside the request line") << QList<int>{3, 9};
        // The cuts at 1 and 3 split the blank line's "\r\n\r\n" into "\r", "\n\r" and "\n", so its
        // end is seen only across three reads.
        QTest::newRow("inside the blank line")
            << QList<int>{int(wire.indexOf("\r\n\r\n")) + 1, int(wire.indexOf("\r\n\r\n")) + 3};
        QTest::newRow("inside the first body") << QList<int>{int(wire.indexOf("hello")) + 2};
        // The piece ends right after the "4", before its line break. The parser must wait for the
        // break, since more digits could still follow.
        QTest::newRow("inside a chunk size line") << QList<int>{int(wire.indexOf("\r\n4\r\n")) + 3};
        QList<int> bytewise;
        // Cuts at 1 up to size - 1 leave one byte in each piece.
        for (int i = 1; i < wire.size(); ++i)
            bytewise << i;
        QTest::newRow("byte by byte") << bytewise;
    }
    void readsRequestsInAnyPieces() {
        QFETCH(QList<int>, cuts);
        fake->on("POST", "/one", FakeReply::raw(200, "first"));
        fake->on("PUT", "/two", FakeReply::raw(201, "second"));
        fake->on("GET", "/three", FakeReply::raw(200, "third"));
        RawClient client(fake->port());
        QVERIFY(client.connected());
        client.send(splitAt(pipelined(), cuts));
        // "third" is the body of the last reply, so all three have arrived once it is there.
        QVERIFY2(client.readUntil("third"), client.received().constData());

        const QByteArray received = client.received();
        // Replies carry no mark of their request, so on a pipelined connection their order is the
        // only link between the two.
        QVERIFY(received.indexOf("first") < received.indexOf("second"));
        QVERIFY(received.indexOf("second") < received.indexOf("third"));
        const QList<FakeRequest> seen = fake->requests();
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0].path, QStringLiteral("/one"));
        QCOMPARE(seen[0].query, QStringLiteral("q=1"));
        QCOMPARE(seen[0].body, QByteArray("hello"));
        // The header was sent over two lines, "a" and " b". The fold is joined with one blank.
        QCOMPARE(seen[0].header("X-Folded"), QByteArray("a b"));
        // The 8 bytes "chunked " and the 4 bytes "body" are joined. The chunk sizes, the extension
        // and the trailer do not show up in the body.
        QCOMPARE(seen[1].body, QByteArray("chunked body"));
        QCOMPARE(seen[2].method, QByteArray("GET"));
        QCOMPARE(seen[2].body, QByteArray());
        QCOMPARE(fake->connectionsAccepted(), 1);
    }

    void answersParallelConnectionsIndependently() {
        fake->on("GET", "/a", FakeReply::raw(200, "for a"));
        fake->on("GET", "/b", FakeReply::raw(200, "for b"));
        RawClient a(fake->port());
        RawClient b(fake->port());
        // This request still lacks its blank line, so it stays incomplete while the one of b is
        // answered. Sending the last "\r\n" further down completes it.
        a.send({"GET /a HTTP/1.1\r\nHost: x\r\n"});
        b.send({"GET /b HTTP/1.1\r\nHost: x\r\n\r\n"});
        QVERIFY(b.readUntil("for b"));
        QVERIFY(!a.received().contains("HTTP/1.1"));
        a.send({"\r\n"});
        QVERIFY(a.readUntil("for a"));
        QCOMPARE(fake->connectionsAccepted(), 2);
    }

    void closesWhenTheClientAsks_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("Connection: close")
            << QByteArray("GET /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // An HTTP/1.0 connection closes after the reply unless the client asks otherwise, so this
        // row needs no Connection header.
        QTest::newRow("HTTP/1.0") << QByteArray("GET /x HTTP/1.0\r\n\r\n");
    }
    void closesWhenTheClientAsks() {
        QFETCH(QByteArray, head);
        fake->on("GET", "/x", FakeReply::raw(200, "bye"));
        RawClient client(fake->port());
        client.send({head});
        QVERIFY(client.waitForClose());
        QVERIFY(client.received().contains("Connection: close\r\n"));
        // The body is there to its last byte: the close comes after the reply and does not cut it
        // short.
        QVERIFY(client.received().endsWith("bye"));
    }

    void closesAfterAReplyThatSaysSo() {
        fake->on("GET", "/x", FakeReply::raw(200, "bye").withHeader("Connection", "close"));
        RawClient client(fake->port());
        // Both requests go out in one write, so the second may already be with the fake when the
        // first reply announces the close. It must be neither answered nor recorded.
        client.send({"GET /x HTTP/1.1\r\nHost: x\r\n\r\nGET /x HTTP/1.1\r\nHost: x\r\n\r\n"});
        QVERIFY(client.waitForClose());
        QCOMPARE(client.received().count("HTTP/1.1 200"), 1);
        QCOMPARE(fake->requests().size(), 1);
    }

    void refusesMalformedRequests_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("status");
        QTest::newRow("request line") << QByteArray("GARBAGE\r\n\r\n") << 400;
        QTest::newRow("not HTTP/1") << QByteArray("GET / SPDY/3\r\n\r\n") << 400;
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nbroken\r\n\r\n") << 400;
        // The digits before the "a" must not be taken as a length of 12.
        QTest::newRow("Content-Length not a number")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 12a\r\n\r\n") << 400;
        QTest::newRow("Content-Length negative")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
        // The two lengths disagree on whether "b" belongs to the body or starts the next request,
        // so neither may be chosen.
        QTest::newRow("Content-Length twice, differing")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << 400;
        QTest::newRow("chunk size not hex")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n")
            << 400;
        // 431 is HTTP's own status for header fields that are too large. The value alone is 71680
        // bytes.
        QTest::newRow("head too large")
            << "GET / HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n"
            << 431;
    }
    void refusesMalformedRequests() {
        QFETCH(QByteArray, wire);
        QFETCH(int, status);
        RawClient client(fake->port());
        client.send({wire});
        QVERIFY(client.waitForClose());
        QVERIFY2(client.received().startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
                 client.received().left(80).constData());
        // Refused requests are not recorded, so the counts in other tests cover only requests that
        // could be parsed.
        QVERIFY(fake->requests().isEmpty());
    }

    void answersQueuedThenPersistentThenCannedThenNotFound() {
        const auto status = [this](const QString& path) { return get(path).status; };
        // Queued replies are used up once each, in order. The 202 is still waiting when the
        // persistent 203 is set below and goes first; then 203 repeats until clearReplies() brings
        // back the built-in 200.
        fake->enqueue("GET", "/api/config", FakeReply::json(201, QJsonObject()));
        fake->enqueue("GET", "/api/config", FakeReply::json(202, QJsonObject()));
        QCOMPARE(status("/api/config"), 201);
        fake->on("GET", "/api/config", FakeReply::json(203, QJsonObject()));
        QCOMPARE(status("/api/config"), 202);
        QCOMPARE(status("/api/config"), 203);
        QCOMPARE(status("/api/config"), 203);
        fake->clearReplies();
        QCOMPARE(status("/api/config"), 200);

        const Answer missing = get("/api/nothing-here");
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.json(), (QJsonObject{{"error", "Not found"}}));
        // Only the method and path of the route match.
        QCOMPARE(finish(nam->post(request("/api/config"), QByteArray())).status, 404);
    }

    void matchesPathPatterns() {
        // keep-1 matches the first two routes and gets 409 from the second; keep-exact matches all
        // three and gets the 410 of its literal path.
        fake->on("DELETE", "/api/sessions/*", FakeReply::empty(204));
        fake->on("DELETE", "/api/sessions/keep*", FakeReply::json(409, QJsonObject()));
        fake->on("DELETE", "/api/sessions/keep-exact", FakeReply::json(410, QJsonObject()));
        const auto del = [this](const QString& path) {
            return finish(nam->deleteResource(request(path))).status;
        };
        QCOMPARE(del("/api/sessions/0f8c"), 204);
        QCOMPARE(del("/api/sessions/keep-1"), 409);
        QCOMPARE(del("/api/sessions/keep-exact"), 410);
        // The "/" before the star has to match too, so this path belongs to none of the routes.
        QCOMPARE(del("/api/sessionsX"), 404);
        // Counting takes the same patterns as routing: 0f8c, keep-1 and keep-exact make 3, and the
        // sessionsX request is left out.
        QCOMPARE(fake->count("DELETE", "/api/sessions/*"), 3);
        QCOMPARE(fake->requests("DELETE", "/api/sessions/keep*").size(), 2);
        // Paths as the service client writes them, without the leading "/".
        fake->on("GET", "api/profile", FakeReply::raw(200, "p"));
        QCOMPARE(get("/api/profile").body, QByteArray("p"));
        QCOMPARE(fake->count("GET", "api/profile"), 1);
    }

    void handlerComputesEachReply() {
        int calls = 0;
        // The function runs anew for each request, as the rising number in the bodies shows. It
        // holds calls by reference, so calls must outlive the route.
        fake->on("GET", "/echo", FakeReply::handler([&calls](const FakeRequest& r) {
                     ++calls;
                     return FakeReply::raw(200, r.queryValue("say").toUtf8() + QByteArray::number(calls));
                 }));
        QCOMPARE(get("/echo?say=hi").body, QByteArray("hi1"));
        QCOMPARE(get("/echo?say=ho").body, QByteArray("ho2"));
    }

    void delayedReplyComesLater() {
        fake->on("GET", "/slow", FakeReply::raw(200, "late").delayed(300));
        QElapsedTimer timer;
        timer.start();
        QNetworkReply* reply = nam->get(request("/slow"));
        // A request is recorded when it arrives, not when it is answered. That leaves a moment in
        // which the reply can be seen unfinished.
        QVERIFY(fake->waitForRequest("GET", "/slow"));
        QVERIFY(!reply->isFinished());
        const Answer answer = finish(reply);
        QCOMPARE(answer.body, QByteArray("late"));
        // Ten milliseconds less than the delay, as timers may fire slightly early.
        QVERIFY(timer.elapsed() >= 290);
    }

    void streamReleasesChunksOneByOne() {
        auto stream = std::make_shared<FakeStream>();
        // Sent before there is a request, so the stream has to keep it until one comes.
        stream->send("early ");
        fake->on("POST", "/api/answer", FakeReply::stream(stream));
        QNetworkRequest r = request("/api/answer");
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Setting this header by hand keeps Qt from asking for compressed data and unpacking it.
        r.setRawHeader("Accept-Encoding", "identity");
        QNetworkReply* reply = nam->post(r, QByteArray("{}"));
        QByteArray received;
        connect(reply, &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });

        QVERIFY(stream->waitForRequest());
        // Each piece is awaited before the next is sent. A fake that held everything back until
        // the end would fail here.
        QVERIFY(QTest::qWaitFor([&] { return received == "early "; }));
        stream->send("middle ");
        QVERIFY(QTest::qWaitFor([&] { return received == "early middle "; }));
        QVERIFY(!reply->isFinished());
        stream->send("end");
        stream->finish();
        const Answer answer = finish(reply);
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QCOMPARE(answer.status, 200);
        // The readyRead handler has emptied the reply as it went, so finish() finds at most the
        // last bytes. Only the two together make up the body.
        QCOMPARE(received + answer.body, QByteArray("early middle end"));
        QVERIFY(!stream->clientClosed());
        // The connection serves the next request once the stream has ended.
        QCOMPARE(get("/api/config").status, 200);
        QCOMPARE(fake->connectionsAccepted(), 1);
    }

    void streamFinishedBeforeTheRequestPlaysOutAtOnce() {
        auto stream = std::make_shared<FakeStream>();
        stream->send("a");
        // In chunked framing a chunk of length zero ends the body, so an empty piece must not be
        // written as one, or "b" would be lost.
        stream->send("");
        stream->send("b");
        stream->finish();
        // Nothing is added after finish(): the body expected below is "ab".
        stream->send("ignored");
        fake->on("GET", "/s", FakeReply::stream(stream, 202, "text/event-stream"));
        const Answer answer = get("/s");
        QCOMPARE(answer.status, 202);
        QCOMPARE(answer.body, QByteArray("ab"));
        QCOMPARE(answer.contentType, QByteArray("text/event-stream"));
        // One stream answers one request.
        QTest::ignoreMessage(QtWarningMsg, "FakeService: stream for GET /s has already answered a request");
        // The route is persistent, so it meets the second request with the same, already used
        // stream. The expected warning had to be announced before that request was made.
        QCOMPARE(get("/s").status, 500);
    }

    void streamSeesTheClientAbort() {
        auto stream = std::make_shared<FakeStream>();
        fake->on("POST", "/api/answer", FakeReply::stream(stream));
        QSignalSpy closed(stream.get(), &FakeStream::closedByClient);
        QNetworkRequest r = request("/api/answer");
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply* reply = nam->post(r, QByteArray("{}"));
        QVERIFY(stream->waitForRequest());
        stream->send("partial");
        // Waiting for the first bytes makes sure that the abort hits a reply already under way and
        // not one still to begin.
        QVERIFY(QTest::qWaitFor([&] { return reply->bytesAvailable() > 0; }));
        reply->abort();
        QVERIFY(stream->waitForClientClose());
        QCOMPARE(closed.count(), 1);
        // A script may go on sending after the client has left, so these calls must do no harm.
        stream->send("nobody listens");
        stream->finish();
        // This reply never goes through finish(), which would otherwise delete it.
        reply->deleteLater();
    }

    void brokenRepliesAreErrorsForTheClient_data() {
        QTest::addColumn<ReplyFactory>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("partial");
        QTest::newRow("drop mid body")
            << ReplyFactory([] { return FakeReply::dropMidBody(200, "{\"access_tok"); }) << 200
            << QByteArray("{\"access_tok");
        // The drop is queued behind the text and takes effect once a request plays the stream. The
        // finish() after it must not turn the broken end into a regular one.
        QTest::newRow("stream dropped") << ReplyFactory([] {
            auto stream = std::make_shared<FakeStream>();
            stream->send("half an ans");
            stream->drop();
            stream->finish();
            return FakeReply::stream(stream);
        }) << 200 << QByteArray("half an ans");
        QTest::newRow("closed without a word")
            << ReplyFactory([] { return FakeReply::wire({}); }) << 0 << QByteArray();
    }
    void brokenRepliesAreErrorsForTheClient() {
        QFETCH(ReplyFactory, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, partial);
        fake->on("GET", "/broken", reply());
        const Answer answer = get("/broken");
        // The error is the same for each row. What tells a reply cut short from one that never
        // began is the status, 200 or 0, and the part of the body that arrived.
        QCOMPARE(answer.error, QNetworkReply::RemoteHostClosedError);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.body, partial);
        // Qt sends a request again, once, when its connection closes before any reply byte.
        QVERIFY(fake->count("GET", "/broken") >= 1);
    }

    void neverAnsweringRouteMeetsTheClientTimeout() {
        fake->on("GET", "/api/hang", FakeReply::never());
        QNetworkRequest r = request("/api/hang");
        // Replaces the 5000 ms set by request(). It must stay well below the time finish() waits,
        // or that wait would end first and report TimeoutError.
        r.setTransferTimeout(200);
        QNetworkReply* reply = nam->get(r);
        const Answer answer = finish(reply, 5000);
        QCOMPARE(answer.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(fake->count("GET", "/api/hang"), 1);
        // The client's timeout closed its connection; the fake lets it go.
        QVERIFY(QTest::qWaitFor([&] { return fake->openConnections() == 0; }));
    }

    // One session from start to end: configuration, code, sign-in, refresh, sign-out. Each step
    // uses tokens of the ones before, so the order matters.
    void signsInRefreshesAndLogsOut() {
        const Answer config = get("/api/config");
        QCOMPARE(config.status, 200);
        QCOMPARE(config.json().value("supabaseUrl").toString(), fake->url().toString());
        QCOMPARE(config.json().value("supabaseAnonKey").toString(), QStringLiteral("fake-anon-key"));
        QVERIFY(!fake->requests().constFirst().hasHeader("Authorization"));

        // The capitals are deliberate: the user object in the replies must name the address in
        // lower case.
        const QJsonObject emailBody{{"email", "Ada@Example.com"}, {"create_user", true}};
        const Answer noKey = postJson("/auth/v1/otp", emailBody);
        QCOMPARE(noKey.status, 401);
        QCOMPARE(noKey.json(), (QJsonObject{{"msg", "Invalid API key"}}));
        QCOMPARE(postJson("/auth/v1/otp", emailBody, {{"apikey", "wrong"}}).status, 401);
        QCOMPARE(postJson("/auth/v1/otp", emailBody, {apikey()}).status, 200);

        QCOMPARE(fake->expectedCode().size(), 6);
        // The fake has a six-digit code of its own. Setting one here gives the test a known right
        // code and makes "000000" surely wrong.
        fake->setExpectedCode("424242");
        fake->setTokenLifetime(1200);
        const QJsonObject wrongCode{{"type", "email"}, {"email", "Ada@Example.com"}, {"token", "000000"}};
        const Answer refused = postJson("/auth/v1/verify", wrongCode, {apikey()});
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.json().value("error_description").toString(),
                 QStringLiteral("Token has expired or is invalid"));

        const QJsonObject rightCode{{"type", "email"}, {"email", "Ada@Example.com"}, {"token", "424242"}};
        // The refused attempt before this has not used up the code.
        const Answer signedIn = postJson("/auth/v1/verify", rightCode, {apikey()});
        QCOMPARE(signedIn.status, 200);
        const QJsonObject tokens = signedIn.json();
        const QString access = tokens.value("access_token").toString();
        const QString refresh = tokens.value("refresh_token").toString();
        QVERIFY(!access.isEmpty() && !refresh.isEmpty());
        // Lifetimes are in seconds, passed on to the client as expires_in.
        QCOMPARE(tokens.value("expires_in").toInt(), 1200);
        QCOMPARE(tokens.value("token_type").toString(), QStringLiteral("bearer"));
        QCOMPARE(tokens.value("user").toObject().value("email").toString(),
                 QStringLiteral("ada@example.com"));
        QVERIFY(fake->isValidAccessToken(access));

        QCOMPARE(postJson("/api/account/terms", {}, {bearer(access)}).status, 200);
        // The same request as above but without a token. The next one brings a token the fake
        // never issued and is refused alike.
        const Answer anonymous = postJson("/api/account/terms", {});
        QCOMPARE(anonymous.status, 401);
        QCOMPARE(anonymous.json(), (QJsonObject{{"error", "Unauthorized"}}));
        QCOMPARE(postJson("/api/account/terms", {}, {bearer("made-up")}).status, 401);

        const QJsonObject refreshBody{{"refresh_token", refresh}};
        const Answer rotated = postJson("/auth/v1/token?grant_type=refresh_token", refreshBody, {apikey()});
        QCOMPARE(rotated.status, 200);
        const QString access2 = rotated.json().value("access_token").toString();
        const QString refresh2 = rotated.json().value("refresh_token").toString();
        QVERIFY(access2 != access && refresh2 != refresh);
        QCOMPARE(rotated.json().value("user").toObject().value("email").toString(),
                 QStringLiteral("ada@example.com"));
        // A refresh token works once. The refresh above has spent this one, so sending it again
        // fails.
        const Answer reused = postJson("/auth/v1/token?grant_type=refresh_token", refreshBody, {apikey()});
        QCOMPARE(reused.status, 400);
        QCOMPARE(reused.json().value("error_description").toString(),
                 QStringLiteral("Invalid Refresh Token"));
        // refresh2 is still unused, so only the grant type can be the cause of this refusal.
        QCOMPARE(
            postJson("/auth/v1/token?grant_type=password", {{"refresh_token", refresh2}}, {apikey()}).status,
            400);
        // Neither refused refresh has ended the session: the newest access token still works.
        QCOMPARE(postJson("/api/account/terms", {}, {bearer(access2)}).status, 200);

        const Answer loggedOut = postJson("/auth/v1/logout?scope=local", {}, {apikey(), bearer(access2)});
        QCOMPARE(loggedOut.status, 204);
        QCOMPARE(fake->last("POST", "/auth/v1/logout")->query, QStringLiteral("scope=local"));
        QVERIFY(!fake->isValidAccessToken(access2));
        // This time the grant type is right and the token unspent, so the refusal comes from the
        // sign-out, which ends the refresh token along with the access token.
        QCOMPARE(
            postJson("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", refresh2}}, {apikey()})
                .status,
            400);
    }

    void verifyRefusesMalformedBodies_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        // A body without type or email is malformed and gets 400. A code that is missing or a
        // number counts as a wrong code, 403, even when its digits equal the expected "111111".
        QTest::newRow("no type") << QJsonObject{{"email", "a@b.c"}, {"token", "111111"}} << 400;
        QTest::newRow("no email") << QJsonObject{{"type", "email"}, {"token", "111111"}} << 400;
        QTest::newRow("code as a number")
            << QJsonObject{{"type", "email"}, {"email", "a@b.c"}, {"token", 111111}} << 403;
        QTest::newRow("no code") << QJsonObject{{"type", "email"}, {"email", "a@b.c"}} << 403;
    }
    void verifyRefusesMalformedBodies() {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        fake->setExpectedCode("111111");
        QCOMPARE(postJson("/auth/v1/verify", body, {apikey()}).status, status);
    }

    void tokensAgeWithTheClockAndCanBeRevoked() {
        // From here on the fake's tokens age by this clock, so their expiry is reached without
        // waiting.
        FakeClock clock;
        fake->setTokenLifetime(30);
        const QString access = fake->issueAccessToken("Ada@example.com");
        const QString refresh = fake->issueRefreshToken("ada@example.com");
        QVERIFY(fake->isValidAccessToken(access));
        QCOMPARE(fake->auth().emailFor(access), std::optional<QString>("ada@example.com"));
        // 30 seconds are 30000 ms. At 29999 the token is still accepted; the one millisecond added
        // below ends it.
        clock.advance(29999);
        QCOMPARE(postJson("/api/account/terms", {}, {bearer(access)}).status, 200);
        clock.advance(1);
        QVERIFY(!fake->isValidAccessToken(access));
        QCOMPARE(postJson("/api/account/terms", {}, {bearer(access)}).status, 401);

        // The refresh token outlives the access token, which is what makes a refresh possible.
        QVERIFY(fake->auth().isValidRefreshToken(refresh));
        // Issued now, this token has its full 30 seconds left, so only revokeAll() can be what
        // ends it.
        const QString fresh = fake->issueAccessToken("ada@example.com");
        fake->revokeAll();
        QVERIFY(!fake->isValidAccessToken(fresh));
        QVERIFY(!fake->auth().isValidRefreshToken(refresh));
    }

    void tokensIssuedUnderAnotherClockStartAfresh() {
        const QString access = fake->issueAccessToken("ada@example.com");
        // The token was issued under the clock in force before this one. Measured against 1999, an
        // expiry kept as a date would lie decades ahead and outlast the hour added below.
        FakeClock clock(QDateTime(QDate(1999, 1, 1), QTime(0, 0), Qt::UTC));
        QVERIFY(fake->isValidAccessToken(access));
        clock.advance(3600 * 1000);
        QVERIFY(!fake->isValidAccessToken(access));
    }

    void waitsCountRequestsAlreadyRecorded() {
        fake->on("GET", "/w", FakeReply::empty(204));
        // Nothing has been asked for yet, so this wait runs into its short limit and returns
        // false.
        QVERIFY(!fake->waitForRequest("GET", "/w", 50));
        // The replies are not needed. They belong to nam and are deleted with it in cleanup().
        nam->get(request("/w"));
        nam->get(request("/w"));
        QVERIFY(fake->waitForCount("GET", "/w", 2));
        // With a limit of 0 there is no time for anything new to arrive, so the request already
        // recorded has to satisfy the wait.
        QVERIFY(fake->waitForRequest("GET", "/w", 0));
        fake->clearRequests();
        QCOMPARE(fake->count("GET", "/w"), 0);
        QVERIFY(!fake->last("GET", "/w"));
    }

private:
    // Three pipelined requests: a Content-Length body with a folded header, a chunked body
    // with an extension and a trailer, and no body.
    static QByteArray pipelined() {
        // The cuts of readsRequestsInAnyPieces_data are found by searching this text for "hello",
        // "\r\n4\r\n" and the first blank line. If one went missing, indexOf() would give -1 and
        // the cut would silently fall near the start. "PUT" follows "hello" directly, so only the
        // Content-Length of 5 separates the two requests.
        return "POST /one?q=1 HTTP/1.1\r\nHost: x\r\nX-Folded: a\r\n b\r\nContent-Length: 5\r\n\r\nhello"
               "PUT /two HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
               "8;ext=1\r\nchunked \r\n4\r\nbody\r\n0\r\nX-Trailer: t\r\n\r\n"
               "GET /three HTTP/1.1\r\nHost: x\r\n\r\n";
    }
};

// Supplies main() for this test class. The include after it brings in moc's output, needed because
// the class with Q_OBJECT is defined in a source file and not in a header.
KESTROVA_TEST_MAIN(TestFakeService)
#include "tst_fake_service.moc"
