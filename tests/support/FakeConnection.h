#pragma once

#include "FakeReply.h"
#include "FakeRequest.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>

class FakeService;
class FakeStream;
class QTcpSocket;

// One client connection of the fake service: reads HTTP/1.1 requests off the socket in
// whatever pieces they arrive, hands each to the service, and writes its reply. Requests
// on one connection are answered in order; the next one is read once the current reply is
// complete, so keep-alive and pipelining both work.
class FakeConnection : public QObject {
    Q_OBJECT
public:
    FakeConnection(QTcpSocket* socket, int id, FakeService* service);
    ~FakeConnection() override;

    int id() const { return m_id; }

    // Used by FakeStream while it is the current reply.
    void writeChunk(const QByteArray& chunk);
    void finishChunked();
    void dropReply();

private:
    enum class State { Head, Body, ChunkedBody, Answering, Closed };

    void readAvailable();
    void parse();
    bool parseHead();
    bool parseChunkedBody(bool* malformed);
    void dispatch();
    void answer(FakeReply reply, int depth);
    void perform(const FakeReply& reply, int depth);
    void writeHead(int status, const FakeReply& reply, bool chunked, qint64 contentLength);
    void noteReplied(int status);
    void completeReply(int status);
    void failRequest(int status, const QByteArray& message);
    void closeByUs();
    void onDisconnected();

    QTcpSocket* m_socket;
    int m_id;
    QPointer<FakeService> m_service;
    State m_state = State::Head;
    QByteArray m_buffer;
    FakeRequest m_request;
    qint64 m_contentLength = 0;
    bool m_keepAlive = true;
    bool m_closeAfterReply = false;
    bool m_replyNoted = false;
    int m_streamStatus = 0;
    std::shared_ptr<FakeStream> m_stream;
};
