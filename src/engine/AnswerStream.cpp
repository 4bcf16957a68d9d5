/*
 * Guards a stream's one-way path from running to finished, failed or cancelled. Each method does
 * nothing once the stream has left running, so at most one ending takes effect and no word follows
 * it.
 */
#include "engine/AnswerStream.h"

#include "model/Error.h"

AnswerStream::AnswerStream(QObject* parent)
    : QObject(parent) {}

AnswerStream::~AnswerStream() {
    cancel();
}

void AnswerStream::cancel() {
    if (m_state != State::running)
        return;
    m_state = State::cancelled;
    // Moved out first: the canceller may cause this stream to be touched again.
    auto canceller = std::exchange(m_canceller, nullptr);
    if (canceller)
        canceller();
}

void AnswerStream::deliver(const QString& chunk) {
    if (m_state != State::running)
        return;
    Q_EMIT word(chunk);
}

void AnswerStream::finish() {
    if (m_state != State::running)
        return;
    // Set before the signal, so a slot that calls cancel() finds nothing left to cancel.
    m_state = State::finished;
    m_canceller = nullptr;
    Q_EMIT finished();
}

void AnswerStream::fail(std::exception_ptr error) {
    if (m_state != State::running)
        return;
    m_state = State::failed;
    m_error = error;
    m_canceller = nullptr;
    Q_EMIT failed(describe(error));
}
