#include "TestEnv.h"

#include "platform/Cancellation.h"
#include "platform/Network.h"

#include <QTcpServer>
#include <QTcpSocket>

// Calling off a group of requests when one of them has failed reaches the others at any
// moment: also one that has just failed itself and is still finishing. Qt then must not be
// asked to fail it twice.
class TestCancellation : public QObject {
    Q_OBJECT

    // A server that hangs up on every request without a word, so each reply fails.
    QTcpServer m_server;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->disconnectFromHost();
                    socket->deleteLater();
                });
            }
        });
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*must only be called once.*"))); }

    void cancellingAReplyThatHasAlreadyFailedLetsItFinishOnce() {
        const QUrl address(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
        Cancellation cancellation;
        Network::ReplyPtr reply(Network::manager().get(QNetworkRequest(address)));
        cancellation.watch(reply.get());
        int finished = 0;
        connect(reply.get(), &QNetworkReply::errorOccurred, &cancellation, &Cancellation::cancel);
        connect(reply.get(), &QNetworkReply::finished, this, [&finished] { ++finished; });
        QTRY_COMPARE(finished, 1);
        QVERIFY(cancellation.isCancelled());
        QCOMPARE_NE(reply->error(), QNetworkReply::NoError);
        QTest::qWait(20);
        QCOMPARE(finished, 1);
    }

    void cancellingARunningReplyAbortsIt() {
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QUrl address(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        Cancellation cancellation;
        Network::ReplyPtr reply(Network::manager().get(QNetworkRequest(address)));
        cancellation.watch(reply.get());
        QTRY_VERIFY(silent.hasPendingConnections());
        cancellation.cancel();
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);

        // One watched after the cancellation is called off at once.
        Network::ReplyPtr late(Network::manager().get(QNetworkRequest(address)));
        cancellation.watch(late.get());
        QVERIFY(late->isFinished());
    }
};

KESTROVA_TEST_MAIN(TestCancellation)
#include "tst_cancellation.moc"
