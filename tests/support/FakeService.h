#pragma once

#include "FakeAuth.h"
#include "FakeReply.h"
#include "FakeRequest.h"
#include "FakeStream.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QTcpServer;
class FakeConnection;

// A programmable stand-in for the Kestrova service and its auth service: one HTTP/1.1
// server on 127.0.0.1 that records every request and answers by script.
//
// A request is answered by the first of: a queued reply for its method and path (each used
// once, in the order queued), the persistent reply set with on(), the canned reply (the
// fake's own behaviour, see CannedReplies.h), else 404 {"error":"Not found"}.
//
// Every request is first measured against what the real service takes (ServiceContract):
// one that drifts (a key too many, an upper-case id, a Content-Type without a body, …) is
// answered 400 with what is wrong, kept in drifts(), logged, and fails the test that runs.
//
// Paths are matched exactly, except that a path ending in "*" matches every path that
// begins with what comes before it ("/api/sessions/*"); an exact path wins over a pattern,
// a longer pattern over a shorter one. The same rule selects requests in requests(),
// count(), last() and the waits. A path given without its leading "/" ("api/config") gets
// one.
class FakeService : public QObject {
    Q_OBJECT
public:
    // Listens on a random port at once, with the canned replies installed.
    explicit FakeService(QObject* parent = nullptr);
    // Listens on that port (0: a random one). isListening() tells whether it could.
    explicit FakeService(quint16 port, QObject* parent = nullptr);
    ~FakeService() override;

    bool isListening() const;
    QString errorString() const;
    QUrl url() const; // "http://127.0.0.1:<port>"
    quint16 port() const;

    // On unless turned off: tests of the fake itself send requests the service would refuse.
    void setStrict(bool strict) { m_strict = strict; }
    // What was wrong with the requests so far, each line naming its request.
    QStringList drifts() const { return m_drifts; }

    void on(const QByteArray& method, const QString& path, FakeReply reply);
    void enqueue(const QByteArray& method, const QString& path, FakeReply reply);
    // Forgets every reply set with on() or enqueue(); the canned ones stay.
    void clearReplies();
    // The fake's own behaviour for a route, used when no scripted reply matches. Canned
    // routes under "/api/" should be registered through CannedReplies::api, which checks
    // the bearer token first.
    void setCanned(const QByteArray& method, const QString& path, FakeReply reply);
    void removeCanned(const QByteArray& method, const QString& path);

    QList<FakeRequest> requests() const;
    QList<FakeRequest> requests(const QByteArray& method, const QString& path) const;
    int count(const QByteArray& method, const QString& path) const;
    std::optional<FakeRequest> last(const QByteArray& method, const QString& path) const;
    void clearRequests();
    // Spin the event loop until at least one (n) matching request has been recorded, counting
    // the ones recorded before the call; false on timeout.
    bool waitForRequest(const QByteArray& method, const QString& path, int timeoutMs = 5000);
    bool waitForCount(const QByteArray& method, const QString& path, int n, int timeoutMs = 5000);
    // TCP connections accepted so far, and those still open.
    int connectionsAccepted() const { return m_connectionsAccepted; }
    int openConnections() const;

    // The auth service, canned and on by default. Token validity follows Clock::instance(),
    // so a FakeClock in the test also ages the tokens the fake hands out.
    FakeAuth& auth() { return m_auth; }
    const FakeAuth& auth() const { return m_auth; }
    QString anonKey() const { return m_auth.anonKey(); }
    QString expectedCode() const { return m_auth.expectedCode(); }
    void setExpectedCode(const QString& code) { m_auth.setExpectedCode(code); }
    void setTokenLifetime(int seconds) { m_auth.setTokenLifetime(seconds); }
    QString issueAccessToken(const QString& email) { return m_auth.issueAccessToken(email); }
    QString issueRefreshToken(const QString& email) { return m_auth.issueRefreshToken(email); }
    bool isValidAccessToken(const QString& token) const { return m_auth.isValidAccessToken(token); }
    void revokeAll() { m_auth.revokeAll(); }

Q_SIGNALS:
    // A complete request has been read and recorded; its reply follows.
    void requestReceived(const FakeRequest& request);
    // The reply's head has been written (for a stream or a dropped body, before its end).
    void replied(const FakeRequest& request, int status);

private:
    friend class FakeConnection;
    struct Route {
        QByteArray method;
        QString path;
        FakeReply reply;
    };

    void listen(quint16 port);
    void acceptConnections();
    void record(const FakeRequest& request);
    FakeReply replyFor(const FakeRequest& request);
    void noteReplied(const FakeRequest& request, int status);

    // Paths may be given with or without their leading "/".
    static QString normalised(const QString& path);
    static bool pathMatches(const QString& pattern, const QString& path);
    // Index of the best route for method and path in routes, or -1.
    static int bestRoute(const QList<Route>& routes, const QByteArray& method, const QString& path);
    static void setRoute(QList<Route>& routes, const QByteArray& method, const QString& path,
                         FakeReply reply);

    QTcpServer* m_server;
    FakeAuth m_auth;
    QList<Route> m_queued;
    QList<Route> m_persistent;
    QList<Route> m_canned;
    QList<FakeRequest> m_requests;
    int m_connectionsAccepted = 0;
    bool m_strict = true;
    QStringList m_drifts;
};
