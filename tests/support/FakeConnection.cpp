/*
 * Speaks the server side of HTTP/1.x on one socket: it collects bytes, cuts them into requests,
 * hands each to the service and writes the reply it gets back. The state leads from Head through
 * Body or ChunkedBody to Answering, then back to Head on a kept connection or to Closed. While a
 * reply is under way, further bytes only gather in the buffer, so requests are answered one at a
 * time and in order. A streamed reply stays in Answering until the stream finishes or drops it, or
 * the client leaves.
 */
#include "FakeConnection.h"

#include "FakeService.h"
#include "FakeStream.h"

#include <QHash>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {
// Limits that keep a broken client from making the fake buffer without end.
constexpr qsizetype maxHeadBytes = 64 * 1024;
// Applied to an announced Content-Length before the body is awaited, and to the running total of a
// chunked body.
constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;
// A handler that keeps returning handlers is a mistake in the test.
constexpr int maxHandlerDepth = 8;

QByteArray reasonPhrase(int status) {
    static const QHash<int, QByteArray> phrases{
        {100, "Continue"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {413, "Content Too Large"},
        {415, "Unsupported Media Type"},
        {422, "Unprocessable Content"},
        {426, "Upgrade Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    // A status outside the table still gets a well-formed line, such as "418 Status".
    return phrases.value(status, "Status");
}

// Whether a comma-separated header value holds token (case-insensitive).
bool hasToken(const QByteArray& value, const QByteArray& token) {
    // The value is split and compared whole, so "close" is found in "Upgrade, close" but not in
    // "closed".
    for (const QByteArray& part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The end of the head (the empty line), accepting bare LF line ends; -1 while incomplete.
// *length receives the size of the line break pair that ends it.
qsizetype headEnd(const QByteArray& buffer, qsizetype* length) {
    // For "GET / HTTP/1.1\r\nA: b\r\n\r\n" this returns 21, the line feed after "b", with a length
    // of 3. The carriage return at 20 stays in the head, where parseHead() chops it off.
    for (qsizetype i = buffer.indexOf('\n'); i >= 0; i = buffer.indexOf('\n', i + 1)) {
        if (i + 1 < buffer.size() && buffer.at(i + 1) == '\n') {
            *length = 2;
            return i;
        }
        if (i + 2 < buffer.size() && buffer.at(i + 1) == '\r' && buffer.at(i + 2) == '\n') {
            *length = 3;
            return i;
        }
    }
    return -1;
}

// The size is in hexadecimal: 26 bytes are announced as "1a". Empty data would give "0", which
// marks the end of the body, so callers must not pass any.
QByteArray chunkFrame(const QByteArray& data) {
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}
} // namespace

FakeConnection::FakeConnection(QTcpSocket* socket, int id, FakeService* service)
    : QObject(service)
    , m_socket(socket)
    , m_id(id)
    , m_service(service) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &FakeConnection::readAvailable);
    connect(socket, &QTcpSocket::disconnected, this, &FakeConnection::onDisconnected);
    // Bytes may have arrived before the signal was connected, and readyRead is not repeated for
    // them.
    readAvailable();
}

// Destroyed with the service: a stream still attached just finds its connection gone.
FakeConnection::~FakeConnection() = default;

void FakeConnection::readAvailable() {
    if (m_state == State::Closed)
        return;
    m_buffer.append(m_socket->readAll());
    parse();
}

void FakeConnection::parse() {
    // Each round handles one state and returns when bytes are missing or a reply is still under
    // way. If dispatch() has completed its reply on the spot, the state is Head again and a
    // request already in the buffer is read in the next round.
    for (;;) {
        switch (m_state) {
        case State::Head:
            if (!parseHead())
                return;
            break;
        case State::Body:
            // With a length of zero this passes at once, which is how requests without a body
            // reach dispatch().
            if (m_buffer.size() < m_contentLength)
                return;
            m_request.body = m_buffer.left(m_contentLength);
            m_buffer.remove(0, m_contentLength);
            dispatch();
            break;
        case State::ChunkedBody: {
            bool malformed = false;
            if (!parseChunkedBody(&malformed)) {
                if (malformed)
                    failRequest(400, "Malformed chunked body");
                return;
            }
            dispatch();
            break;
        }
        case State::Answering:
        case State::Closed:
            return;
        }
    }
}

bool FakeConnection::parseHead() {
    // Line breaks before a request line are allowed and ignored.
    while (m_buffer.startsWith("\r\n") || m_buffer.startsWith('\n'))
        m_buffer.remove(0, m_buffer.startsWith('\n') ? 1 : 2);
    qsizetype breakLength = 0;
    const qsizetype end = headEnd(m_buffer, &breakLength);
    if (end < 0) {
        // Without this, a client that never sends the empty line could fill the buffer; the check
        // after it covers a long head that arrived complete.
        if (m_buffer.size() > maxHeadBytes)
            failRequest(431, "Request head too large");
        return false;
    }
    if (end > maxHeadBytes) {
        failRequest(431, "Request head too large");
        return false;
    }
    const QByteArray head = m_buffer.left(end);
    // From here on the buffer begins with the body, or with the next request.
    m_buffer.remove(0, end + breakLength);

    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    // Exactly three parts are required, so an unescaped space in the target is refused.
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty() ||
        !requestLine[2].startsWith("HTTP/1.")) {
        failRequest(400, "Malformed request line");
        return false;
    }

    m_request = FakeRequest();
    m_request.method = requestLine[0];
    m_request.connection = m_id;
    QByteArray target = requestLine[1];
    // The absolute form, as sent through a proxy.
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("://") + 3);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    const qsizetype question = target.indexOf('?');
    const QByteArray rawPath = question < 0 ? target : target.left(question);
    // Decoded after the query is cut off, so an escaped question mark stays in the path:
    // "/a%3Fb?c=%20" gives the path "/a?b" and the query "c=%20", still encoded.
    m_request.path = QUrl::fromPercentEncoding(rawPath);
    m_request.query = question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1));

    for (const QByteArray& line : std::as_const(lines)) {
        if ((line.startsWith(' ') || line.startsWith('\t')) && !m_request.headers.isEmpty()) {
            // An obsolete folded continuation line.
            m_request.headers.last().second += ' ' + line.trimmed();
            continue;
        }
        // The first colon divides the line, so "Host: a:80" keeps its port. A missing name or a
        // blank within or after the name is refused.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).contains(' ') || line.left(colon).contains('\t')) {
            failRequest(400, "Malformed header line");
            return false;
        }
        m_request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    const bool http10 = requestLine[2] == "HTTP/1.0";
    const QByteArray connection = m_request.header("Connection");
    // HTTP/1.0 closes unless asked to stay open; later 1.x versions stay open unless asked to
    // close.
    m_keepAlive = http10 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");

    m_contentLength = 0;
    const QByteArray transferEncoding = m_request.header("Transfer-Encoding");
    const QList<QByteArray> lengths = m_request.headerValues("Content-Length");
    bool bodyExpected = false;
    // Takes precedence: when both headers are present, Content-Length is not looked at.
    if (!transferEncoding.isEmpty()) {
        if (!hasToken(transferEncoding, "chunked")) {
            failRequest(501, "Unsupported transfer encoding");
            return false;
        }
        m_state = State::ChunkedBody;
        bodyExpected = true;
    } else if (!lengths.isEmpty()) {
        for (const QByteArray& text : lengths) {
            bool ok = false;
            const qint64 length = text.toLongLong(&ok);
            // toLongLong() would also accept a sign, as in "+5", so the digits are checked
            // separately. Repeated headers must match as text: "5" twice passes, "5" and "05" do
            // not.
            const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                               [](char c) { return c >= '0' && c <= '9'; });
            if (!ok || !digits || (text != lengths.first())) {
                failRequest(400, "Malformed Content-Length");
                return false;
            }
            m_contentLength = length;
        }
        if (m_contentLength > maxBodyBytes) {
            failRequest(413, "Request body too large");
            return false;
        }
        m_state = State::Body;
        bodyExpected = m_contentLength > 0;
    } else {
        m_state = State::Body;
    }

    // The interim reply is sent only to a client that may still be holding its body back, not when
    // the whole body is already here.
    if (bodyExpected && hasToken(m_request.header("Expect"), "100-continue") &&
        (m_state == State::ChunkedBody || m_buffer.size() < m_contentLength))
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    return true;
}

bool FakeConnection::parseChunkedBody(bool* malformed) {
    // Starts from the front of the buffer on each call and removes nothing until the last chunk
    // and trailers are complete. False without *malformed means that more bytes are needed.
    QByteArray body;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lineEnd = m_buffer.indexOf('\n', pos);
        if (lineEnd < 0)
            return false;
        QByteArray sizeLine = m_buffer.mid(pos, lineEnd - pos).trimmed();
        const qsizetype extension = sizeLine.indexOf(';');
        // An extension is ignored: "1a;name=x" is a chunk of 26 bytes.
        if (extension >= 0)
            sizeLine.truncate(extension);
        bool ok = false;
        const qint64 size = sizeLine.trimmed().toLongLong(&ok, 16);
        // Refused as soon as the size line is read, before its data is waited for.
        if (!ok || size < 0 || body.size() + size > maxBodyBytes) {
            *malformed = true;
            return false;
        }
        pos = lineEnd + 1;
        if (size == 0) {
            // Trailer lines up to an empty one.
            for (;;) {
                const qsizetype trailerEnd = m_buffer.indexOf('\n', pos);
                if (trailerEnd < 0)
                    return false;
                // Trailer fields are read past and dropped; they do not reach the request's
                // headers.
                const QByteArray trailer = m_buffer.mid(pos, trailerEnd - pos).trimmed();
                pos = trailerEnd + 1;
                if (trailer.isEmpty())
                    break;
            }
            m_request.body = body;
            m_buffer.remove(0, pos);
            return true;
        }
        // One byte beyond the data is needed to tell which line break follows.
        if (m_buffer.size() < pos + size + 1)
            return false;
        body.append(m_buffer.mid(pos, size));
        pos += size;
        if (m_buffer.at(pos) == '\r') {
            // The carriage return may be the last byte received so far; its line feed is then
            // awaited.
            if (m_buffer.size() < pos + 2)
                return false;
            ++pos;
        }
        if (m_buffer.at(pos) != '\n') {
            *malformed = true;
            return false;
        }
        ++pos;
    }
}

void FakeConnection::dispatch() {
    // Set before answering, because a reply can complete within answer() and move the state on to
    // Head or Closed.
    m_state = State::Answering;
    m_replyNoted = false;
    m_closeAfterReply = !m_keepAlive;
    if (!m_service) {
        failRequest(503, "Service gone");
        return;
    }
    // Recorded before a reply is chosen, so requests that are never answered are on record too.
    m_service->record(m_request);
    answer(m_service->replyFor(m_request), 0);
}

void FakeConnection::answer(FakeReply reply, int depth) {
    if (reply.m_delayMs > 0) {
        const int ms = std::exchange(reply.m_delayMs, 0);
        // The timer is tied to this object and dies with it; the state check covers a client that
        // left during the delay.
        QTimer::singleShot(ms, this, [this, reply = std::move(reply), depth] {
            if (m_state == State::Answering)
                perform(reply, depth);
        });
        return;
    }
    perform(reply, depth);
}

void FakeConnection::perform(const FakeReply& reply, int depth) {
    using Kind = FakeReply::Kind;
    // A reply with the header "Connection: close" really closes the connection, also when the
    // header is on a reply that wraps a handler.
    for (const auto& [name, value] : reply.m_headers) {
        if (name.compare("Connection", Qt::CaseInsensitive) == 0 && hasToken(value, "close"))
            m_closeAfterReply = true;
    }
    const bool head = m_request.method == "HEAD";
    const auto serverError = [this, head] {
        const QByteArray body = "{\"error\":\"The fake has no reply for this request\"}";
        writeHead(500, FakeReply::json(500, QJsonObject()), false, body.size());
        if (!head)
            m_socket->write(body);
        completeReply(500);
    };

    switch (reply.m_kind) {
    case Kind::Handler:
        // Depth counts from 0, so up to eight handlers run in a row; a ninth gets the 500.
        if (depth >= maxHandlerDepth || !reply.m_handler) {
            qWarning("FakeService: handler for %s %s gives no reply", m_request.method.constData(),
                     qPrintable(m_request.path));
            serverError();
            return;
        }
        // The handler runs only now, after its reply's own delay. What it returns may carry
        // another delay, which is then added.
        answer(reply.m_handler(m_request), depth + 1);
        return;
    case Kind::Never:
        // The state stays Answering, so the client waits and later requests on this connection
        // stay unread.
        return;
    case Kind::Wire:
        // Sent exactly as given, without a head of ours, and not reported to the service as a
        // reply.
        m_socket->write(reply.m_body);
        closeByUs();
        return;
    case Kind::Body: {
        if (!reply.m_hasBody) {
            // These statuses carry no body and get no Content-Length. Others announce 0, so that
            // the client of a kept connection knows the reply is over.
            const bool noLength = reply.m_status == 204 || reply.m_status == 304 || reply.m_status < 200;
            writeHead(reply.m_status, reply, false, noLength ? -1 : 0);
            completeReply(reply.m_status);
            return;
        }
        if (!reply.m_chunked) {
            // HEAD gets the length its body would have had, but not the body.
            writeHead(reply.m_status, reply, false, reply.m_body.size());
            if (!head)
                m_socket->write(reply.m_body);
            completeReply(reply.m_status);
            return;
        }
        writeHead(reply.m_status, reply, true, -1);
        if (!head) {
            // Ten bytes in steps of 4 go out as chunks of 4, 4 and 2; without a chunk size the
            // body is a single chunk.
            const qsizetype step = reply.m_chunkSize > 0 ? reply.m_chunkSize : reply.m_body.size();
            for (qsizetype at = 0; at < reply.m_body.size(); at += step)
                m_socket->write(chunkFrame(reply.m_body.mid(at, step)));
            m_socket->write("0\r\n\r\n");
        }
        completeReply(reply.m_status);
        return;
    }
    case Kind::DropMidBody:
        // Promise more than will come, so the client cannot take the cut for the end.
        writeHead(reply.m_status, reply, false, reply.m_body.size() + 1024);
        m_socket->write(reply.m_body);
        noteReplied(reply.m_status);
        closeByUs();
        return;
    case Kind::Stream: {
        // A stream object serves one request; a second one gets a 500 instead of sharing it.
        if (!reply.m_stream || reply.m_stream->requested()) {
            qWarning("FakeService: stream for %s %s has already answered a request",
                     m_request.method.constData(), qPrintable(m_request.path));
            serverError();
            return;
        }
        // The head must be on the wire before attach(), which may already write chunks.
        writeHead(reply.m_status, reply, true, -1);
        noteReplied(reply.m_status);
        m_stream = reply.m_stream;
        m_streamStatus = reply.m_status;
        // attach() may finish or drop the reply at once when the test has done so already.
        const auto stream = m_stream;
        // The local pointer keeps the stream alive during this call, since finishChunked() and
        // dropReply() reset m_stream.
        stream->attach(this);
        return;
    }
    }
}

void FakeConnection::writeHead(int status, const FakeReply& reply, bool chunked, qint64 contentLength) {
    QByteArray contentType = reply.m_contentType;
    QByteArray connection = m_closeAfterReply ? "close" : "keep-alive";
    QList<QPair<QByteArray, QByteArray>> extra;
    // The reply's own Content-Type and Connection replace the defaults instead of appearing twice;
    // other headers are sent in their given order.
    for (const auto& header : reply.m_headers) {
        if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            contentType = header.second;
        else if (header.first.compare("Connection", Qt::CaseInsensitive) == 0)
            connection = header.second;
        else
            extra.append(header);
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Server: kestrova-fake\r\n";
    if (!contentType.isEmpty() && (reply.m_hasBody || reply.m_kind != FakeReply::Kind::Body))
        out += "Content-Type: " + contentType + "\r\n";
    // The two ways of framing exclude each other, and a negative length without chunking writes
    // neither.
    if (chunked)
        out += "Transfer-Encoding: chunked\r\n";
    else if (contentLength >= 0)
        out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    out += "Connection: " + connection + "\r\n";
    for (const auto& [name, value] : extra)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    m_socket->write(out);
}

void FakeConnection::writeChunk(const QByteArray& chunk) {
    // An empty chunk is left out because its frame would tell the client that the body has ended.
    if (m_state != State::Answering || !m_stream || chunk.isEmpty())
        return;
    if (m_request.method != "HEAD")
        m_socket->write(chunkFrame(chunk));
}

void FakeConnection::finishChunked() {
    if (m_state != State::Answering || !m_stream)
        return;
    // Released first, so a late chunk or a second finish from the stream has no effect on the
    // request that follows.
    m_stream.reset();
    if (m_request.method != "HEAD")
        m_socket->write("0\r\n\r\n");
    completeReply(m_streamStatus);
}

void FakeConnection::dropReply() {
    if (m_state != State::Answering)
        return;
    // No closing chunk is written, so the client can tell the cut from a regular end.
    m_stream.reset();
    closeByUs();
}

void FakeConnection::noteReplied(int status) {
    // The service hears of each reply once, although a stream is noted when its head goes out and
    // again on completion.
    if (m_replyNoted)
        return;
    m_replyNoted = true;
    if (m_service)
        m_service->noteReplied(m_request, status);
}

void FakeConnection::completeReply(int status) {
    noteReplied(status);
    m_streamStatus = 0;
    if (m_closeAfterReply) {
        closeByUs();
        return;
    }
    m_state = State::Head;
    m_request = FakeRequest();
    // Pipelined requests already buffered are read on the next turn of the event loop, so a
    // test's call into a stream never re-enters a handler.
    QMetaObject::invokeMethod(this, &FakeConnection::parse, Qt::QueuedConnection);
}

void FakeConnection::failRequest(int status, const QByteArray& message) {
    m_state = State::Answering;
    // The connection cannot go on after a refusal, since the start of the next request is unknown.
    // Set before writeHead(), which announces it.
    m_closeAfterReply = true;
    // Keeps the service from being told of a reply to a request that it never recorded.
    m_replyNoted = true;
    const QByteArray body = "{\"error\":\"" + message + "\"}";
    writeHead(status, FakeReply::json(status, QJsonObject()), false, body.size());
    m_socket->write(body);
    closeByUs();
}

void FakeConnection::closeByUs() {
    if (m_state == State::Closed)
        return;
    // Set before disconnecting, so bytes or stream calls that still come in are ignored. The
    // buffer is emptied too: parsing code must return after a refusal without touching it.
    m_state = State::Closed;
    if (m_stream)
        m_stream.reset();
    m_buffer.clear();
    // Writes what is pending first, then closes.
    m_socket->disconnectFromHost();
}

void FakeConnection::onDisconnected() {
    m_state = State::Closed;
    // Taken out of m_stream before the call, so the stream finds itself detached if it calls back.
    // After closeByUs() there is none left, and no loss is reported.
    if (m_stream)
        std::exchange(m_stream, nullptr)->connectionLost();
    // Deferred because this runs inside a signal of the socket, which is a child of this object.
    deleteLater();
}
