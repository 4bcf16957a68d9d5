#include "platform/Cancellation.h"

#include <QNetworkReply>
#include <coroutine>
#include <memory>
#include <utility>

void Cancellation::cancel() {
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelled();
}

namespace {
// Resumes the waiting coroutine once, from the event loop, when the reply finishes or the
// cancellation is called off. Later signals find the wait already over.
struct ReplyOrCancellation {
    Cancellation* cancellation;
    QNetworkReply* reply;

    bool await_ready() const { return cancellation->isCancelled() || reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) const {
        auto* context = new QObject(cancellation);
        auto over = std::make_shared<bool>(false);
        auto resume = [context, over, waiting] {
            if (std::exchange(*over, true))
                return;
            context->deleteLater();
            waiting.resume();
        };
        QObject::connect(reply, &QNetworkReply::finished, context, resume, Qt::QueuedConnection);
        QObject::connect(cancellation, &Cancellation::cancelled, context, resume, Qt::QueuedConnection);
    }
    void await_resume() const {}
};
} // namespace

QCoro::Task<void> Cancellation::finishedOrCancelled(QNetworkReply* reply) {
    co_await ReplyOrCancellation{this, reply};
}

NetworkError Cancellation::error() {
    return NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("The request was called off."));
}

bool Cancellation::isCancellation(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkError& error) {
        return error.code() == QNetworkReply::OperationCanceledError && !error.timedOut();
    } catch (...) {
        return false;
    }
}
