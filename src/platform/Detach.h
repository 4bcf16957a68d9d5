#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

// The one way to start a task that nobody awaits, on the main thread.
//
// QCoro keeps the exception of a task that nobody awaits and never reports it. A task
// started here hands its exception to onError; without a handler, the exception's
// description is logged ("[Kestrova] task failed: …"). An exception that is not a
// std::exception reaches the handler as a std::runtime_error "Unknown error.".
//
//   detach(this, store.upload(session));
//   detach(button, [this]() -> QCoro::Task<> { co_await model.start(); });
//
// The context object (never null) bounds what the helper does:
// - a task given as a callable is not started at all when the context is already gone;
//   the callable, with everything it captured, lives until its task has ended, so a
//   capturing coroutine lambda may use its captures after every co_await;
// - once the context is gone, onError is not called; the exception is logged instead, so
//   no failure is lost.
// What it cannot do is stop a task that has started. QCoro 0.8 tasks run at once up to their
// first co_await and cannot be cancelled or destroyed while suspended, since whatever they
// wait on holds on to them. A task that resumes after its context is gone runs on, so every
// task checks a QPointer to its owner after each co_await, as the tasks of this program do.
//
// And whatever a task returns: `co_return m_member;` moves out of the member, so return a
// copy of anything that must survive (README, "Writing coroutines").
using DetachErrorHandler = std::function<void(const std::exception&)>;

namespace detach_detail {
// Hands the failure to the handler while the context lives, else logs it.
void report(std::exception_ptr failure, const QPointer<QObject>& context, const DetachErrorHandler& onError);

template <typename T>
QCoro::Task<void> awaitTask(QCoro::Task<T> task, QPointer<QObject> context, DetachErrorHandler onError) {
    std::exception_ptr failure;
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        report(failure, context, onError);
}

template <typename F>
QCoro::Task<void> runTask(F makeTask, QPointer<QObject> context, DetachErrorHandler onError) {
    if (!context)
        co_return;
    std::exception_ptr failure;
    try {
        // makeTask is this frame's own copy: it outlives the task it makes.
        co_await makeTask();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        report(failure, context, onError);
}
} // namespace detach_detail

// Lets a task that has already started run to its end without anybody awaiting it.
template <typename T> void detach(QObject* context, QCoro::Task<T> task, DetachErrorHandler onError = {}) {
    detach_detail::awaitTask(std::move(task), QPointer<QObject>(context), std::move(onError));
}

// Starts the task that makeTask() returns, unless the context is gone already.
template <typename F>
requires std::is_invocable_v<F&>
void detach(QObject* context, F makeTask, DetachErrorHandler onError = {}) {
    detach_detail::runTask(std::move(makeTask), QPointer<QObject>(context), std::move(onError));
}
