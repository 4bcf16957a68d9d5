#pragma once

#include <QCoroTask>
#include <QTest>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// Runs a task to its end on the event loop and returns its value or rethrows its error.
// (QCoro::waitFor never returns when the task throws.) Fails with std::runtime_error when
// the task has not finished after timeoutMs of real time.
namespace detail {
template <typename T> struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
template <> struct TaskOutcome<void> {
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            outcome->value.emplace(co_await task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

template <typename T> T runTask(QCoro::Task<T>&& task, int timeoutMs = 30000) {
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    detail::collect(std::move(task), outcome);
    if (!outcome->done)
        (void)QTest::qWaitFor([&] { return outcome->done; }, timeoutMs);
    if (!outcome->done)
        throw std::runtime_error("the task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// The description of the task's error, or an empty text when it succeeded.
QString errorText(std::exception_ptr error);
template <typename T> QString errorOf(QCoro::Task<T>&& task, int timeoutMs = 30000) {
    try {
        runTask(std::move(task), timeoutMs);
    } catch (...) {
        return errorText(std::current_exception());
    }
    return {};
}
