#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace pulse_detail {

// Shared between the loop thread that answers and the coroutine that waits. The first
// answer wins; later ones are ignored, so a reply can be failed by a closing connection
// and answered by a late server callback without harm.
struct ReplyStateBase {
    std::mutex mutex;
    bool done = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    template <typename Set> bool finish(Set&& set) {
        std::coroutine_handle<> resume;
        {
            std::lock_guard lock(mutex);
            if (done)
                return false;
            set();
            done = true;
            resume = std::exchange(waiter, {});
        }
        // The waiter lives on the main thread; it never runs inside the loop thread, which
        // would let it close its own connection from there.
        if (resume && QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [resume] { resume.resume(); }, Qt::QueuedConnection);
        return true;
    }
    bool fail(std::exception_ptr e) {
        return finish([&] { error = std::move(e); });
    }
    bool isDone() {
        std::lock_guard lock(mutex);
        return done;
    }
};

template <typename T> struct ReplyState : ReplyStateBase {
    std::optional<T> value;
    bool complete(T v) {
        return finish([&] { value = std::move(v); });
    }
};

template <> struct ReplyState<void> : ReplyStateBase {
    bool complete() {
        return finish([] {});
    }
};

} // namespace pulse_detail

// The answer to one request to the sound server, for a coroutine on the main thread to
// co_await. It resumes the coroutine on the main thread with the value, or throws the
// failure (a PulseError). Await each reply once.
template <typename T> class PulseReply {
public:
    using State = pulse_detail::ReplyState<T>;

    explicit PulseReply(std::shared_ptr<State> state)
        : m_state(std::move(state)) {}

    bool await_ready() const { return m_state->isDone(); }
    bool await_suspend(std::coroutine_handle<> handle) {
        std::lock_guard lock(m_state->mutex);
        if (m_state->done)
            return false;
        m_state->waiter = handle;
        return true;
    }
    T await_resume() {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_state->value);
    }

private:
    std::shared_ptr<State> m_state;
};
