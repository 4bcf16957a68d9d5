/*
 * Marks a group of requests as called off once, signals it, and recognises the resulting failure.
 */
#include "platform/Cancellation.h"

#include <QNetworkReply>

void Cancellation::cancel() {
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelled();
}

NetworkError Cancellation::error() {
    return NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("The request was called off."));
}

bool Cancellation::isCancellation(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkError& error) {
        // A timeout can carry the same code but is no cancellation.
        return error.code() == QNetworkReply::OperationCanceledError && !error.timedOut();
    } catch (...) {
        return false;
    }
}
