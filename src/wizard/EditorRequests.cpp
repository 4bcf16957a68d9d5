/*
 * Runs one request at a time as a detached coroutine, turning an exception from the work into the
 * error text.
 */
#include "wizard/EditorRequests.h"

#include "model/Error.h"
#include "platform/Detach.h"

#include <QPointer>

EditorRequests::EditorRequests(QObject* parent)
    : QObject(parent) {}

void EditorRequests::setError(const std::optional<QString>& error) {
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT changed();
}

void EditorRequests::start(Kind kind, Work work, std::function<void()> done) {
    if (isBusy() || kind == Kind::none)
        return;
    m_running = kind;
    m_error.reset();
    Q_EMIT changed();
    detach(this, run(std::move(work), std::move(done)));
}

QCoro::Task<void> EditorRequests::run(Work work, std::function<void()> done) {
    // The object may be deleted while work is suspended, so members are touched only after this
    // pointer is checked.
    QPointer<EditorRequests> self(this);
    std::optional<QString> failure;
    try {
        co_await work();
    } catch (...) {
        failure = describe(std::current_exception());
    }
    if (!self)
        co_return;
    // Cleared before done is called, so done may start another request.
    m_running = Kind::none;
    m_error = failure;
    Q_EMIT changed();
    if (!failure && done)
        done();
}
