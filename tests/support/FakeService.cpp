/*
 * Runs an HTTP server on the loopback address and decides how each request is answered. Every
 * accepted socket gets a FakeConnection that is handed this service. A reply is looked up in three
 * route lists in turn: queued ones, used once, then persistent ones, then canned ones, with a 404
 * when none match. Requests are also logged, and the counting and waiting calls read that log.
 */
#include "FakeService.h"

#include "CannedReplies.h"
#include "FakeConnection.h"
#include "ServiceContract.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

FakeService::FakeService(QObject* parent)
    : FakeService(0, parent) {}

FakeService::FakeService(quint16 port, QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this)) {
    // Connected before listening starts, so no connection can be announced without a slot to
    // accept it.
    connect(m_server, &QTcpServer::newConnection, this, &FakeService::acceptConnections);
    listen(port);
    CannedReplies::install(*this);
}

FakeService::~FakeService() = default;

void FakeService::listen(quint16 port) {
    // Failure only logs a warning and the object stays usable, so callers that need the port
    // should check isListening(). Port 0 lets the system choose a free one, which port() then
    // reports.
    if (!m_server->listen(QHostAddress::LocalHost, port))
        qWarning("FakeService: cannot listen on 127.0.0.1:%u: %s", unsigned(port),
                 qPrintable(m_server->errorString()));
}

bool FakeService::isListening() const {
    return m_server->isListening();
}

QString FakeService::errorString() const {
    return m_server->errorString();
}

QUrl FakeService::url() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

quint16 FakeService::port() const {
    return m_server->serverPort();
}

void FakeService::acceptConnections() {
    // Drains the whole queue, since several clients may be pending by the time the slot runs.
    while (QTcpSocket* socket = m_server->nextPendingConnection())
        new FakeConnection(socket, ++m_connectionsAccepted, this);
}

int FakeService::openConnections() const {
    // Counts only connections that are direct children of the service, so the number depends on
    // their parentage.
    return int(findChildren<FakeConnection*>(Qt::FindDirectChildrenOnly).size());
}

QString FakeService::normalised(const QString& path) {
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

bool FakeService::pathMatches(const QString& pattern, const QString& path) {
    if (pattern.endsWith(QLatin1Char('*')))
        return path.startsWith(QStringView(pattern).chopped(1));
    return pattern == path;
}

int FakeService::bestRoute(const QList<Route>& routes, const QByteArray& method, const QString& path) {
    int best = -1;
    qsizetype bestScore = -1;
    for (int i = 0; i < routes.size(); ++i) {
        const Route& route = routes[i];
        if (route.method != method || !pathMatches(route.path, path))
            continue;
        // An exact path outranks every pattern; among patterns the longest prefix wins,
        // and among equals the earliest.
        const qsizetype score = route.path.endsWith(QLatin1Char('*')) ? route.path.size() - 1
                                                                      : std::numeric_limits<qsizetype>::max();
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void FakeService::setRoute(QList<Route>& routes, const QByteArray& method, const QString& path,
                           FakeReply reply) {
    // Replaces the reply of an identical route in place, so a list filled through here holds one
    // entry per method and path text.
    for (Route& route : routes) {
        if (route.method == method && route.path == path) {
            route.reply = std::move(reply);
            return;
        }
    }
    routes.append(Route{method, path, std::move(reply)});
}

void FakeService::on(const QByteArray& method, const QString& path, FakeReply reply) {
    setRoute(m_persistent, method, normalised(path), std::move(reply));
}

void FakeService::enqueue(const QByteArray& method, const QString& path, FakeReply reply) {
    // Always appends, unlike on(), so repeated calls for one route line up successive replies.
    m_queued.append(Route{method, normalised(path), std::move(reply)});
}

void FakeService::clearReplies() {
    // Canned replies survive this, so requests fall back to them afterwards.
    m_queued.clear();
    m_persistent.clear();
}

void FakeService::setCanned(const QByteArray& method, const QString& path, FakeReply reply) {
    setRoute(m_canned, method, normalised(path), std::move(reply));
}

void FakeService::removeCanned(const QByteArray& method, const QString& path) {
    const QString pattern = normalised(path);
    m_canned.removeIf([&](const Route& route) { return route.method == method && route.path == pattern; });
}

FakeReply FakeService::replyFor(const FakeRequest& request) {
    // The contract check comes before any route is looked up, so a refused request does not use up
    // a queued reply.
    if (m_strict) {
        const QStringList problems = ServiceContract::problems(request);
        if (!problems.isEmpty()) {
            m_drifts << problems;
            const QString text = problems.join(QStringLiteral("; "));
            qWarning("FakeService: the service would refuse this request: %s", qUtf8Printable(text));
            // Background requests (uploads, the terms call) are not awaited by any test:
            // the drift fails the test that runs all the same.
            if (QTest::currentTestFunction())
                QTest::qFail(qUtf8Printable(QStringLiteral("request drifted from the service: ") + text),
                             __FILE__, __LINE__);
            return FakeReply::json(400, QJsonObject{{QStringLiteral("error"), text}});
        }
    }
    if (const int i = bestRoute(m_queued, request.method, request.path); i >= 0)
        return m_queued.takeAt(i).reply;
    if (const int i = bestRoute(m_persistent, request.method, request.path); i >= 0)
        return m_persistent[i].reply;
    if (const int i = bestRoute(m_canned, request.method, request.path); i >= 0)
        return m_canned[i].reply;
    return FakeReply::json(404, QJsonObject{{QStringLiteral("error"), QStringLiteral("Not found")}});
}

void FakeService::record(const FakeRequest& request) {
    // Logged before the signal, so a directly connected slot already finds the request in
    // requests().
    m_requests.append(request);
    Q_EMIT requestReceived(request);
}

void FakeService::noteReplied(const FakeRequest& request, int status) {
    Q_EMIT replied(request, status);
}

QList<FakeRequest> FakeService::requests() const {
    return m_requests;
}

QList<FakeRequest> FakeService::requests(const QByteArray& method, const QString& path) const {
    QList<FakeRequest> matching;
    const QString pattern = normalised(path);
    for (const FakeRequest& request : m_requests) {
        if (request.method == method && pathMatches(pattern, request.path))
            matching.append(request);
    }
    return matching;
}

int FakeService::count(const QByteArray& method, const QString& path) const {
    const QString pattern = normalised(path);
    return int(std::count_if(m_requests.begin(), m_requests.end(), [&](const FakeRequest& request) {
        return request.method == method && pathMatches(pattern, request.path);
    }));
}

std::optional<FakeRequest> FakeService::last(const QByteArray& method, const QString& path) const {
    const QString pattern = normalised(path);
    // Walks backwards, so the newest match is returned first.
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (it->method == method && pathMatches(pattern, it->path))
            return *it;
    }
    return std::nullopt;
}

void FakeService::clearRequests() {
    m_requests.clear();
}

bool FakeService::waitForRequest(const QByteArray& method, const QString& path, int timeoutMs) {
    return waitForCount(method, path, 1, timeoutMs);
}

bool FakeService::waitForCount(const QByteArray& method, const QString& path, int n, int timeoutMs) {
    // qWaitFor keeps processing events, which lets the server work while the test waits. The count
    // covers everything since the last clearRequests(), so requests that arrived before the call
    // also satisfy it.
    return QTest::qWaitFor([&] { return count(method, path) >= n; }, timeoutMs);
}
