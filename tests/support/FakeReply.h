#pragma once

#include "FakeRequest.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <functional>
#include <memory>

class FakeStream;
class FakeConnection;

// What the fake service does with one request. Build one with the static functions, then
// adjust it with delayed() and withHeader(); copies are cheap and independent (a stream
// stays shared).
class FakeReply {
public:
    // A JSON body ("application/json").
    static FakeReply json(int status, const QJsonValue& body);
    // Any body with the given content type.
    static FakeReply raw(int status, QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
    // No body: no Content-Length at all for 204 and 304, "Content-Length: 0" otherwise.
    static FakeReply empty(int status);
    // A chunked reply whose chunks the test releases through the stream. One stream answers
    // one request; a second request matched to the same stream gets a 500.
    static FakeReply stream(std::shared_ptr<FakeStream> stream, int status = 200,
                            QByteArray contentType = "text/plain; charset=utf-8");
    // Reads the request and never answers; the connection stays open until the client goes.
    static FakeReply never();
    // Announces a body longer than partialBody, sends partialBody, then closes the connection.
    static FakeReply dropMidBody(int status, QByteArray partialBody);
    // Computes the reply per request (the handler may return any reply, delays included).
    static FakeReply handler(std::function<FakeReply(const FakeRequest&)> fn);
    // Writes these bytes instead of an HTTP reply, then closes the connection (empty bytes:
    // the connection closes without a word).
    static FakeReply wire(QByteArray bytes);

    // Answers after ms milliseconds of real time.
    FakeReply& delayed(int ms);
    // An extra reply header. "Content-Type" and "Connection" replace the fake's own;
    // "Connection: close" also closes the connection after the reply.
    FakeReply& withHeader(QByteArray name, QByteArray value);
    // Sends a body reply with chunked framing instead of Content-Length, in pieces of
    // chunkSize bytes (0: one piece).
    FakeReply& chunked(int chunkSize = 0);

    int status() const { return m_status; }

private:
    friend class FakeConnection;
    enum class Kind { Body, Stream, Never, DropMidBody, Handler, Wire };

    FakeReply(Kind kind, int status)
        : m_kind(kind)
        , m_status(status) {}

    Kind m_kind;
    int m_status;
    QByteArray m_body;
    QByteArray m_contentType;
    bool m_hasBody = true;
    bool m_chunked = false;
    int m_chunkSize = 0;
    int m_delayMs = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    std::shared_ptr<FakeStream> m_stream;
    std::function<FakeReply(const FakeRequest&)> m_handler;
};
