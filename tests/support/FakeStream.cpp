/*
 * Holds back a chunked reply until a request is attached, then passes the test's calls straight to
 * the connection. Until then, chunks wait in a list and an early finish or drop is kept as a flag.
 * Finish and drop exclude each other, and the first one ends the stream for good.
 */
#include "FakeStream.h"

#include "FakeConnection.h"

#include <QTest>

void FakeStream::send(const QByteArray& chunk) {
    if (chunk.isEmpty() || m_finished || m_dropped)
        return;
    if (!m_requested)
        m_pending.append(chunk);
    else if (m_connection)
        m_connection->writeChunk(chunk);
}

void FakeStream::finish() {
    if (m_finished || m_dropped)
        return;
    m_finished = true;
    if (m_connection)
        m_connection->finishChunked();
}

void FakeStream::drop() {
    if (m_finished || m_dropped)
        return;
    m_dropped = true;
    if (m_connection)
        m_connection->dropReply();
}

bool FakeStream::waitForRequest(int timeoutMs) {
    return QTest::qWaitFor([this] { return m_requested; }, timeoutMs);
}

bool FakeStream::waitForClientClose(int timeoutMs) {
    return QTest::qWaitFor([this] { return m_clientClosed; }, timeoutMs);
}

void FakeStream::attach(FakeConnection* connection) {
    m_requested = true;
    m_connection = connection;
    // Queued chunks go out before the ending, so a send() followed by finish() ahead of the
    // request arrives in that order.
    for (const QByteArray& chunk : std::exchange(m_pending, {}))
        connection->writeChunk(chunk);
    if (m_finished)
        connection->finishChunked();
    else if (m_dropped)
        connection->dropReply();
    Q_EMIT requestArrived();
}

void FakeStream::connectionLost() {
    // Cleared first, so later sends have no connection to write to. The loss counts as the
    // client's doing only if the test had not already ended the reply.
    m_connection = nullptr;
    if (m_finished || m_dropped || m_clientClosed)
        return;
    m_clientClosed = true;
    Q_EMIT closedByClient();
}
