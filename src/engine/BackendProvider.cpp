#include "engine/BackendProvider.h"

#include "engine/AnswerSplitter.h"
#include "engine/ProviderError.h"
#include "platform/Detach.h"
#include "platform/Network.h"
#include "platform/ReplyReader.h"
#include "service/Account.h"

#include <QCoroTask>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

namespace {

NetworkError streamTransportError(const QNetworkReply& reply) {
    // A cancelled stream stops listening before it drops its reply, so an abort that
    // reaches here is the idle time limit running out. It must not read as a cancellation,
    // which the consumer would take for its own and drop silently.
    return Network::transportError(reply);
}

// Hands the chunks on; false when the stream stopped listening meanwhile.
bool deliver(const QPointer<AnswerStream>& stream, const QStringList& chunks) {
    for (const QString& chunk : chunks) {
        if (!stream || !stream->isRunning())
            return false;
        stream->deliver(chunk);
    }
    return stream && stream->isRunning();
}

void onReceived(const QPointer<AnswerStream>& stream, ReplyReader& reader, AnswerSplitter& splitter) {
    if (!stream || !stream->isRunning() || !reader.reply())
        return;
    // Only a 200 reply is an answer; any other is read whole and refused at its end.
    if (Network::httpStatus(*reader.reply()) != 200)
        return;
    deliver(stream, splitter.feed(reader.takeBody()));
}

void onEnded(const QPointer<AnswerStream>& stream, ReplyReader& reader, AnswerSplitter& splitter) {
    reader.deleteLater();
    if (!stream || !stream->isRunning())
        return;
    if (reader.isTooLong() || reader.isOutOfTime()) {
        stream->fail(
            std::make_exception_ptr(reader.isTooLong() ? reader.tooLongError() : reader.outOfTimeError()));
        return;
    }
    const QNetworkReply& reply = *reader.reply();
    const int status = Network::httpStatus(reply);
    const QByteArray rest = reader.takeBody();
    if (Network::isTransportFailure(reply.error())) {
        // Words that arrived whole before the connection failed are still the user's.
        if (status == 200 && !deliver(stream, splitter.feed(rest)))
            return;
        stream->fail(std::make_exception_ptr(streamTransportError(reply)));
        return;
    }
    if (status != 200) {
        Account::shared().actOnRefusal(status);
        const QString message = Account::serverMessage(rest, status);
        stream->fail(std::make_exception_ptr(ProviderError::http(0, message)));
        return;
    }
    // Qt 6.4 may report a chunked reply whose connection closed before its last chunk as
    // complete, without an error, when it notices the close only after the data (it takes
    // the close for the end of a body of unknown length). Nothing here can tell that from a
    // whole answer: such an answer ends as complete, its last word perhaps cut.
    if (!deliver(stream, splitter.feed(rest)))
        return;
    const AnswerSplitter::End end = splitter.finish();
    if (!deliver(stream, end.chunks))
        return;
    if (end.error)
        stream->fail(std::make_exception_ptr(ProviderError::http(0, *end.error)));
    else
        stream->finish();
}

void read(QPointer<AnswerStream> stream, QNetworkReply* reply) {
    AnswerStream* target = stream.data();
    auto* reader = new ReplyReader(reply, BackendProvider::maximumAnswerBytes, target);
    auto splitter = std::make_shared<AnswerSplitter>();
    // A refusal is read whole, and it is never long.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reader, [reader] {
        if (reader->reply() && Network::httpStatus(*reader->reply()) != 200)
            reader->setLimit(BackendProvider::maximumRefusalBytes);
    });
    QObject::connect(reader, &ReplyReader::received, target,
                     [stream, reader, splitter] { onReceived(stream, *reader, *splitter); });
    QObject::connect(reader, &ReplyReader::ended, target,
                     [stream, reader, splitter] { onEnded(stream, *reader, *splitter); });
    // Stop listening, then drop the reply (never abort it: see ReplyReader).
    target->setCanceller([target, guarded = QPointer<ReplyReader>(reader)] {
        if (!guarded)
            return;
        QObject::disconnect(guarded, nullptr, target, nullptr);
        guarded->stop();
        guarded->deleteLater();
    });
}

QCoro::Task<void> run(QPointer<AnswerStream> stream, QJsonObject body) {
    std::optional<ServiceRequest> request;
    try {
        const QString path = QStringLiteral("api/answer");
        const std::optional<QJsonValue> payload = QJsonValue(body);
        request = co_await Account::shared().authorizedRequest(path, "POST", payload);
    } catch (...) {
        if (stream && stream->isRunning())
            stream->fail(std::current_exception());
        co_return;
    }
    if (!stream || !stream->isRunning())
        co_return;

    QNetworkRequest& http = request->request;
    http.setTransferTimeout(BackendProvider::idleTimeoutMs);
    // A compressing server would hold the answer back until it is complete.
    http.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply =
        Network::manager().sendCustomRequest(http, request->method, request->body.value_or(QByteArray()));
    read(stream, reply);
}

} // namespace

QString BackendProvider::name() const {
    return QStringLiteral("Kestrova account");
}

std::unique_ptr<AnswerStream> BackendProvider::stream(const AnswerRequest& request) {
    auto stream = std::make_unique<AnswerStream>();
    QPointer<AnswerStream> target(stream.get());
    const QJsonObject body = request.body();
    // Started from the event loop, so that not even an immediate failure is emitted before
    // the caller has connected to the stream.
    QMetaObject::invokeMethod(
        stream.get(), [target, body] { detach(target.data(), run(target, body)); }, Qt::QueuedConnection);
    return stream;
}
