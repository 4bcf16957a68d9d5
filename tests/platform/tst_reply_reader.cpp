#include "RunTask.h"
#include "TestEnv.h"

#include "platform/Cancellation.h"
#include "platform/Network.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {
// Reads like a library refresh: every read is under way at once, and the first to fail calls
// off the others. Returns how many were called off.
QCoro::Task<int> readAllCallingOff(QUrl address, int count) {
    const auto cancellation = std::make_shared<Cancellation>();
    std::vector<Network::ReplyPtr> replies;
    for (int i = 0; i < count; ++i)
        replies.emplace_back(Network::manager().get(QNetworkRequest(address)));
    int calledOff = 0;
    for (Network::ReplyPtr& reply : replies) {
        co_await cancellation->finishedOrCancelled(reply.get());
        if (cancellation->isCancelled() && !reply->isFinished())
            ++calledOff;
        else if (reply->error() != QNetworkReply::NoError)
            cancellation->cancel();
    }
    co_return calledOff;
}
} // namespace

// Calling off a group of requests when one of them has failed reaches the others at any
// moment, also while their own failure is on its way from Qt's network thread. Qt must then
// not be asked to fail a reply twice, which it reports as an internal error.
class TestCancellation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*must only be called once.*"))); }

    void readsCalledOffWhileFailingEndQuietly() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl address(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
        closed.close(); // every connection is refused
        for (int round = 0; round < 30; ++round)
            runTask(readAllCallingOff(address, 3));
    }

    void aWaitEndsWhenCalledOffAndTheReplyIsLeftAlone() {
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QUrl address(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        Cancellation cancellation;
        Network::ReplyPtr reply(Network::manager().get(QNetworkRequest(address)));
        bool ended = false;
        auto wait = [](Cancellation* c, QNetworkReply* r, bool* done) -> QCoro::Task<void> {
            co_await c->finishedOrCancelled(r);
            *done = true;
        };
        QCoro::Task<void> waiting = wait(&cancellation, reply.get(), &ended);
        QTRY_VERIFY(silent.hasPendingConnections());
        QVERIFY(!ended);
        cancellation.cancel();
        QTRY_VERIFY(ended);
        QCOMPARE(reply->error(), QNetworkReply::NoError);

        // Once called off, a wait ends at once.
        bool late = false;
        QCoro::Task<void> lateWait = wait(&cancellation, reply.get(), &late);
        QVERIFY(late);
    }

    void aWaitEndsWhenTheReplyFinishes() {
        QTcpServer answering;
        QVERIFY(answering.listen(QHostAddress::LocalHost));
        connect(&answering, &QTcpServer::newConnection, this, [&answering] {
            QTcpSocket* socket = answering.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
        Cancellation cancellation;
        Network::ReplyPtr reply(Network::manager().get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(answering.serverPort())))));
        runTask(cancellation.finishedOrCancelled(reply.get()));
        QVERIFY(reply->isFinished());
        QVERIFY(!cancellation.isCancelled());
        QCOMPARE(Network::httpStatus(*reply), 204);
    }
};

KESTROVA_TEST_MAIN(TestCancellation)
#include "tst_cancellation.moc"
