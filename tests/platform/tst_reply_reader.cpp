#include "FakeClock.h"
#include "RunTask.h"
#include "TestEnv.h"

#include "platform/Cancellation.h"
#include "platform/Network.h"
#include "platform/ReplyReader.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
// What the process holds in memory now (VmRSS).
qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Reads like a library refresh: every read is under way at once, and the first to fail calls
// off the others. Returns how many were called off.
QCoro::Task<int> readAllCallingOff(QUrl address, int count) {
    const auto cancellation = std::make_shared<Cancellation>();
    std::vector<std::unique_ptr<ReplyReader>> readers;
    for (int i = 0; i < count; ++i)
        readers.push_back(
            std::make_unique<ReplyReader>(Network::manager().get(QNetworkRequest(address)), 1024));
    int calledOff = 0;
    for (const auto& reader : readers) {
        co_await reader->whenEnded(cancellation.get());
        if (cancellation->isCancelled() && !reader->hasEnded())
            ++calledOff;
        else if (reader->reply()->error() != QNetworkReply::NoError)
            cancellation->cancel();
    }
    co_return calledOff;
}

// A server that answers every request with a body of `size` bytes, then closes the
// connection at once, with a reset when `reset` is set.
class LongReplies : public QTcpServer {
public:
    LongReplies(qint64 size, bool reset)
        : m_size(size)
        , m_reset(reset) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort())); }

private:
    void answer(QTcpSocket* socket) {
        socket->readAll();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(m_size) + "\r\n\r\n");
        socket->write(QByteArray(m_size, 'x'));
        if (m_reset)
            socket->abort();
        else
            socket->disconnectFromHost();
    }
    qint64 m_size;
    bool m_reset;
};

// A server on a thread of its own that answers one request with a reply that never ends, as
// fast as the client's side takes it: the endless `head` when there is one, or a body
// without end. It counts what it managed to hand over (what the client's side read, in its
// buffers and the system's) and sees the client close the connection. It stops at
// `ceiling`, so that a client that reads on ends the test rather than filling the machine.
class EndlessServer {
public:
    static constexpr qint64 defaultCeiling = 1024LL * 1024 * 1024;

    explicit EndlessServer(QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n",
                           QByteArray piece = QByteArray(64 * 1024, 'x'), int pauseMs = 0,
                           qint64 ceiling = defaultCeiling)
        : m_head(std::move(head))
        , m_piece(std::move(piece))
        , m_pauseMs(pauseMs)
        , m_ceiling(ceiling) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("the endless server cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~EndlessServer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)); }
    qint64 written() const { return m_written; }
    bool closedByClient() const { return m_closed; }
    // It stopped at its ceiling: the client read on and on.
    bool atCeiling() const { return m_written >= m_ceiling; }

private:
    void serve() {
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            return;
        // Small buffers on this side, and a wait that gives up, so that the server notices a
        // stop while the client reads nothing.
        const int small = 64 * 1024;
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        const timeval wait{0, 100 * 1000};
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char request[4096];
        while (!m_stop && ::recv(socket, request, sizeof request, 0) < 0 && errno == EAGAIN) {
        }
        QByteArray pending = m_head;
        while (!m_stop && m_written < m_ceiling) {
            if (pending.isEmpty()) {
                pending = m_piece;
                if (m_pauseMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
            }
            const ssize_t sent = ::send(socket, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (sent <= 0) {
                m_closed = true;
                break;
            }
            m_written += sent;
            pending.remove(0, sent);
        }
        ::close(socket);
    }

    QByteArray m_head;
    QByteArray m_piece;
    int m_pauseMs;
    qint64 m_ceiling;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<qint64> m_written = 0;
    std::atomic<bool> m_closed = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};
} // namespace

// Calling off a group of requests when one of them has failed reaches the others at any
// moment, also while their own failure is on its way from Qt's network thread. Qt must then
// not be asked to fail a reply twice, which it reports as an internal error. A reply past its
// limit is stopped the same way.
class TestReplyReader : public QObject {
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
        ReplyReader reader(Network::manager().get(QNetworkRequest(address)), 1024);
        bool ended = false;
        auto wait = [](Cancellation* c, ReplyReader* r, bool* done) -> QCoro::Task<void> {
            co_await r->whenEnded(c);
            *done = true;
        };
        QCoro::Task<void> waiting = wait(&cancellation, &reader, &ended);
        QTRY_VERIFY(silent.hasPendingConnections());
        QVERIFY(!ended);
        cancellation.cancel();
        QTRY_VERIFY(ended);
        QCOMPARE(reader.reply()->error(), QNetworkReply::NoError);

        // Once called off, a wait ends at once.
        bool late = false;
        QCoro::Task<void> lateWait = wait(&cancellation, &reader, &late);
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
        ReplyReader reader(Network::manager().get(QNetworkRequest(
                               QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(answering.serverPort())))),
                           1024);
        runTask(reader.whenEnded(&cancellation));
        QVERIFY(reader.reply()->isFinished());
        QVERIFY(!cancellation.isCancelled());
        QCOMPARE(Network::httpStatus(*reader.reply()), 204);
    }

    // A body up to the limit is read whole; one byte more ends the read at once, and the
    // reply is dropped, not aborted.
    void aReplyPastItsLimitIsStopped_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("tooLong");
        QTest::newRow("at the limit") << qint64(64 * 1024) << false;
        QTest::newRow("one byte more") << qint64(64 * 1024 + 1) << true;
    }
    void aReplyPastItsLimitIsStopped() {
        QFETCH(qint64, size);
        QFETCH(bool, tooLong);
        LongReplies server(size, false);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int aborted = 0;
        const QMetaObject::Connection watch = connect(
            &Network::manager(), &QNetworkAccessManager::finished, this, [&aborted](QNetworkReply* reply) {
                aborted += reply->error() == QNetworkReply::OperationCanceledError;
            });
        ReplyReader reader(Network::manager().get(QNetworkRequest(server.url())), 64 * 1024);
        runTask(reader.whenEnded());
        QCOMPARE(reader.isTooLong(), tooLong);
        QCOMPARE(reader.takeBody().size(), tooLong ? 0 : size);
        QCOMPARE(reader.reply() == nullptr, tooLong);
        if (tooLong)
            QVERIFY(reader.tooLongError().description().contains(QLatin1String("64 KiB")));
        QTest::qWait(20);
        disconnect(watch);
        QCOMPARE(aborted, 0);
    }

    // However the reply is asked for, with a body or without, a reply that never ends is
    // read to its limit and a buffer, and its connection is closed at once.
    void anEndlessReplyIsReadOnlyToItsLimit_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("GET") << QByteArray("GET");
        QTest::newRow("POST") << QByteArray("POST");
        QTest::newRow("PUT") << QByteArray("PUT");
        QTest::newRow("DELETE") << QByteArray("DELETE");
    }
    void anEndlessReplyIsReadOnlyToItsLimit() {
        QFETCH(QByteArray, method);
        EndlessServer server;
        QNetworkRequest request(server.url());
        constexpr qint64 limit = 1024 * 1024;
        QNetworkReply* reply = method == "GET"
                                   ? Network::manager().get(request)
                                   : Network::manager().sendCustomRequest(request, method, "{\"a\":1}");
        ReplyReader reader(reply, limit);
        runTask(reader.whenEnded());
        QVERIFY(reader.isTooLong());
        QTRY_VERIFY_WITH_TIMEOUT(server.closedByClient(), 10000);
        qInfo("%s: the server handed over %lld bytes", method.constData(),
              static_cast<long long>(server.written()));
        // The limit, a buffer of Qt's, and what the system's socket buffers hold.
        QVERIFY2(server.written() < limit + 8 * 1024 * 1024, qPrintable(QString::number(server.written())));
    }

    // A reply that never ends in time, whatever it sends meanwhile, is over at its deadline:
    // its request's time limit, or the default one. Its connection is closed, and the read
    // fails saying so.
    void aReplyEndsAtItsDeadline_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("timeLimitMs");
        QTest::addColumn<qint64>("deadlineMs");
        const QByteArray head("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
        // Every byte restarts Qt's own time limit, which waits for the next one only.
        QTest::newRow("a trickle") << head << QByteArray("x") << 20 << 0 << ReplyReader::defaultDeadlineMs;
        QTest::newRow("a trickle, a shorter limit")
            << head << QByteArray("x") << 20 << 12000 << qint64(12000);
        // Header bytes, which no limit on the body sees: a header line that never ends.
        QTest::newRow("a header without end") << QByteArray("HTTP/1.1 200 OK\r\nX-Padding: ")
                                              << QByteArray("a") << 20 << 0 << ReplyReader::defaultDeadlineMs;
    }
    void aReplyEndsAtItsDeadline() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, piece);
        QFETCH(int, pauseMs);
        QFETCH(int, timeLimitMs);
        QFETCH(qint64, deadlineMs);
        FakeClock clock;
        EndlessServer server(head, piece, pauseMs);
        QNetworkRequest request(server.url());
        if (timeLimitMs > 0)
            request.setTransferTimeout(timeLimitMs);
        ReplyReader reader(Network::manager().sendCustomRequest(request, "POST", "{}"), 1024 * 1024);
        // The reply is under way: its bytes arrive.
        QTRY_VERIFY_WITH_TIMEOUT(server.written() > head.size() + 2 * piece.size(), 10000);
        clock.advance(deadlineMs - 1);
        QTest::qWait(10);
        QVERIFY(!reader.hasEnded());
        clock.advance(1);
        QVERIFY(reader.hasEnded());
        QVERIFY(reader.isOutOfTime());
        QVERIFY(!reader.reply());
        QCOMPARE(reader.outOfTimeError().description(), QString("The request timed out."));
        QVERIFY(reader.outOfTimeError().timedOut());
        QTRY_VERIFY_WITH_TIMEOUT(server.closedByClient(), 10000);
        const qint64 written = server.written();
        QTest::qWait(100);
        QCOMPARE(server.written(), written);
    }

    // A header line that never ends, sent as fast as the client takes it, keeps Qt's network
    // thread in its read loop, where the drop never reaches it. At the deadline the read is
    // over all the same, the connection is closed, and the process lets go of the header.
    void aFloodedHeaderEndsAtItsDeadline_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("GET") << QByteArray("GET");
        QTest::newRow("POST") << QByteArray("POST");
    }
    void aFloodedHeaderEndsAtItsDeadline() {
        QFETCH(QByteArray, method);
        constexpr qint64 mebibyte = 1024 * 1024;
        const qint64 rssBefore = residentBytes();
        FakeClock clock;
        EndlessServer server("HTTP/1.1 200 OK\r\nX-Padding: ", QByteArray(64 * 1024, 'a'), 0, 512 * mebibyte);
        QNetworkRequest request(server.url());
        ReplyReader reader(method == "GET" ? Network::manager().get(request)
                                           : Network::manager().sendCustomRequest(request, method, "{}"),
                           1024 * 1024);
        // Twice what the system's buffers take before anything is read: Qt's network thread is
        // in its read loop.
        QTRY_VERIFY_WITH_TIMEOUT(server.written() > mebibyte / 2, 120000);
        QVERIFY(!reader.hasEnded());
        clock.advance(ReplyReader::defaultDeadlineMs);
        QVERIFY(reader.isOutOfTime());
        QCOMPARE(reader.outOfTimeError().description(), QString("The request timed out."));
        QTRY_VERIFY_WITH_TIMEOUT(server.closedByClient() || server.atCeiling(), 60000);
        qInfo("%s: the server handed over %lld KiB; the process grew by %lld KiB", method.constData(),
              static_cast<long long>(server.written() / 1024),
              static_cast<long long>((residentBytes() - rssBefore) / 1024));
        QVERIFY2(server.closedByClient(), "the client read on until the server gave up");
        const qint64 written = server.written();
        QTest::qWait(100);
        QCOMPARE(server.written(), written);
        QVERIFY2(residentBytes() - rssBefore < 64 * mebibyte,
                 qPrintable(QString::number(residentBytes() - rssBefore)));
    }

    // A reply over in time leaves nothing behind on the clock.
    void aReplyOverInTimeLeavesNoDeadline() {
        FakeClock clock;
        LongReplies server(100, false);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        ReplyReader reader(Network::manager().get(QNetworkRequest(server.url())), 1024);
        QCOMPARE(clock.pending(), 1);
        runTask(reader.whenEnded());
        QCOMPARE(clock.pending(), 0);
        QVERIFY(!reader.isOutOfTime());
    }

    // Replies that pass their limit while their connection is reset, many times over: the
    // stop never lands on a failure already on its way.
    void repliesStoppedWhileFailingEndQuietly() {
        LongReplies server(256 * 1024, true);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        for (int round = 0; round < 30; ++round) {
            ReplyReader reader(Network::manager().get(QNetworkRequest(server.url())), 16 * 1024);
            runTask(reader.whenEnded());
            QVERIFY(reader.hasEnded());
        }
        QTest::qWait(20);
    }
};

KESTROVA_TEST_MAIN(TestReplyReader)
#include "tst_reply_reader.moc"
