#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <functional>

// Time for every timing rule of the application: wall-clock time for rules on elapsed
// time, a monotonic clock and single-shot delays for the short fixed waits. Tests swap in
// a fake that advances both without sleeping.
//
// Scheduled callbacks always run on the main thread; schedule() and cancel() may be
// called from any thread.
class Clock {
public:
    using TimerId = quint64;

    virtual ~Clock() = default;

    // Wall-clock time, UTC.
    virtual QDateTime now() const = 0;
    // Milliseconds on a monotonic clock with an arbitrary origin.
    virtual qint64 monotonicMs() const = 0;
    // Runs fn once after ms milliseconds on the main thread, unless it is cancelled first or
    // context (when given) has been destroyed by then.
    virtual TimerId schedule(qint64 ms, QObject* context, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;

    // co_await Clock::instance().delay(300): resumes after that many milliseconds, on the
    // main thread. The awaiting coroutine must check that its owner still exists.
    struct Delay {
        Clock* clock;
        qint64 ms;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const {
            clock->schedule(ms, nullptr, [handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    Delay delay(qint64 ms) { return Delay{this, ms}; }

    static Clock& instance();
    // Replaces the process-wide clock (tests); nullptr restores the real one.
    static void setInstance(Clock* clock);

protected:
    // Ids are unique across every clock of the process: a timer cancelled after the clock
    // was replaced (an object that outlived a test's fake clock) can never cancel another
    // clock's timer that happens to have the same number.
    static TimerId newTimerId();
};

// Seconds between two wall-clock times, with milliseconds.
inline double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return from.msecsTo(to) / 1000.0;
}
