#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

class FakeConnection;

// A chunked reply that the test releases part by part. Create it with std::make_shared,
// hand it to FakeReply::stream, and call send()/finish()/drop() whenever the test wants:
// what is called before the request arrives is played out as soon as it does. The
// connection keeps the stream alive while it answers, so a stream the test forgets leaves
// its client waiting until the client's own timeout.
class FakeStream : public QObject {
    Q_OBJECT
public:
    FakeStream() = default;

    // One HTTP chunk, now or as soon as the request arrives. Empty chunks are skipped
    // (an empty chunk would end the reply).
    void send(const QByteArray& chunk);
    // The terminating chunk: the reply is complete.
    void finish();
    // Closes the connection in the middle of the reply.
    void drop();

    // A request has been attached to the stream.
    bool requested() const { return m_requested; }
    // The client closed or aborted the connection before the reply was complete.
    bool clientClosed() const { return m_clientClosed; }
    // Spin the event loop until requested() / clientClosed(), or the timeout.
    bool waitForRequest(int timeoutMs = 5000);
    bool waitForClientClose(int timeoutMs = 5000);

Q_SIGNALS:
    void requestArrived();
    void closedByClient();

private:
    friend class FakeConnection;
    // Called by the connection that answers with this stream, once its header is written.
    void attach(FakeConnection* connection);
    // Called by that connection when the client went away first.
    void connectionLost();

    QPointer<FakeConnection> m_connection;
    QList<QByteArray> m_pending;
    bool m_requested = false;
    bool m_finished = false;
    bool m_dropped = false;
    bool m_clientClosed = false;
};
