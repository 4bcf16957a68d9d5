#include "platform/ReplyReader.h"

#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/StuckConnection.h"

#include <QNetworkReply>
#include <coroutine>
#include <memory>
#include <utility>

namespace {
// What Qt holds of a body for us between two reads; the network waits while it is full.
constexpr qint64 bufferBytes = 256 * 1024;

QString sizeText(qint64 bytes) {
    constexpr qint64 mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return QStringLiteral("%1 MiB").arg(bytes / mebibyte);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Resumes the waiting coroutine once, from the event loop, when the read ends or the
// cancellation is called off. Later signals find the wait already over.
struct EndOrCancellation {
    ReplyReader* reader;
    Cancellation* cancellation;

    bool await_ready() const { return reader->hasEnded() || (cancellation && cancellation->isCancelled()); }
    void await_suspend(std::coroutine_handle<> waiting) const {
        auto* context = new QObject(reader);
        auto over = std::make_shared<bool>(false);
        auto resume = [context, over, waiting] {
            if (std::exchange(*over, true))
                return;
            context->deleteLater();
            waiting.resume();
        };
        QObject::connect(reader, &ReplyReader::ended, context, resume, Qt::QueuedConnection);
        if (cancellation)
            QObject::connect(cancellation, &Cancellation::cancelled, context, resume, Qt::QueuedConnection);
    }
    void await_resume() const {}
};
} // namespace

ReplyReader::ReplyReader(QNetworkReply* reply, qint64 limit, QObject* parent)
    : QObject(parent)
    , m_reply(reply)
    , m_limit(limit) {
    reply->setReadBufferSize(bufferBytes);
    // Qt hands the size to its network thread only once the transfer has begun, and a
    // request with a body begins a turn later than the reply is made: the size set above
    // never gets there, and the network would read on without end. It is set again at each
    // step of the transfer until the first bytes have been read.
    for (auto step : {&QNetworkReply::socketStartedConnecting, &QNetworkReply::requestSent,
                      &QNetworkReply::metaDataChanged})
        connect(reply, step, this, &ReplyReader::holdBuffer);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyReader::readArrived);
    connect(reply, &QNetworkReply::finished, this, &ReplyReader::finishArrived);
    const int requested = reply->request().transferTimeout();
    m_deadline = Clock::instance().schedule(requested > 0 ? requested : defaultDeadlineMs, this,
                                            [this] { stopOutOfTime(); });
}

ReplyReader::~ReplyReader() {
    Clock::instance().cancel(m_deadline);
    stop();
}

NetworkError ReplyReader::tooLongError() const {
    return NetworkError(QNetworkReply::UnknownContentError,
                        QStringLiteral("The server's reply was longer than %1, more than any real reply, "
                                       "so Kestrova stopped reading it.")
                            .arg(sizeText(m_limit)));
}

NetworkError ReplyReader::outOfTimeError() const {
    return Network::timeoutError();
}

void ReplyReader::setLimit(qint64 limit) {
    m_limit = limit;
    if (!m_ended && m_read > m_limit)
        stopTooLong();
}

QByteArray ReplyReader::takeBody() {
    return std::exchange(m_body, QByteArray());
}

QCoro::Task<void> ReplyReader::whenEnded(Cancellation* cancellation) {
    co_await EndOrCancellation{this, cancellation};
}

void ReplyReader::stop() {
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    // Qt's network thread may never get to the drop: see StuckConnection.
    const QUrl url = reply->url();
    if (!reply->isFinished() && url.scheme() == QLatin1String("http"))
        StuckConnection::closeIfStuck(quint16(url.port(80)));
    reply->deleteLater();
}

void ReplyReader::holdBuffer() {
    if (m_reply)
        m_reply->setReadBufferSize(bufferBytes);
}

void ReplyReader::readArrived() {
    if (!m_reply || m_ended)
        return;
    if (m_read == 0)
        holdBuffer();
    const QByteArray bytes = m_reply->readAll();
    if (bytes.isEmpty())
        return;
    m_read += bytes.size();
    if (m_read > m_limit) {
        stopTooLong();
        return;
    }
    m_body += bytes;
    Q_EMIT received();
}

void ReplyReader::finishArrived() {
    if (!m_reply || m_ended)
        return;
    const QPointer<ReplyReader> self(this);
    readArrived();
    if (self && !m_ended)
        end();
}

void ReplyReader::stopTooLong() {
    klog("a reply passed its limit of %lld bytes; stopped reading it", static_cast<long long>(m_limit));
    m_tooLong = true;
    m_body.clear();
    stop();
    end();
}

void ReplyReader::stopOutOfTime() {
    if (m_ended)
        return;
    klog("a reply was not over by its deadline; closed its connection");
    m_outOfTime = true;
    m_body.clear();
    stop();
    end();
}

void ReplyReader::end() {
    Clock::instance().cancel(m_deadline);
    m_ended = true;
    Q_EMIT ended();
}
