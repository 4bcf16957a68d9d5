#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

// One result that any number of coroutines on the main thread can co_await: the first
// caller starts the work and completes it; everybody who awaits gets the same value or
// the same exception. QCoro's Task moves its value out to its first awaiter, so it cannot
// be shared this way.
template <typename T> class SharedResult {
public:
    bool isDone() const { return m_state->done; }

    void complete(T value) {
        auto state = m_state;
        state->value = std::move(value);
        finish(state);
    }
    void fail(std::exception_ptr error) {
        auto state = m_state;
        state->error = std::move(error);
        finish(state);
    }

    struct Awaiter {
        std::shared_ptr<typename SharedResult::State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const {
            if (state->error)
                std::rethrow_exception(state->error);
            return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

private:
    static void finish(const std::shared_ptr<State>& state) {
        state->done = true;
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
