#pragma once

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroFuture>
#include <QCoroTask>
#endif
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Runs jobs one at a time, in the order they were given, on a thread of its own at the
// ordinary priority, while the main thread goes on; the caller awaits each job's result on
// its own thread. For work on files whose order matters: a file written twice holds the
// second write, and a move to the Trash after a write moves what was written.
//
//   std::function<QByteArray()> write = [session, path] { … };
//   const QByteArray written = co_await worker.run<QByteArray>(std::move(write));
//
// A job runs on the worker thread, so it takes copies of what it needs and touches nothing
// of its caller. Its exception comes back to the awaiting caller.
class SerialWorker {
public:
    SerialWorker();
    // Waits for the jobs given: what they write must land.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    template <typename T> QCoro::Task<T> run(std::function<T()> job);

    // Blocks the calling thread until every job given has ended. Only for the end of the
    // program, where a write still queued must land before the process goes.
    void waitForDone();

    // Test seam: called on the worker thread before each job given from now on.
    void setBeforeEachJob(std::function<void()> hook) { m_beforeEach = std::move(hook); }

private:
    // Starts the job on the worker thread; the future ends when it has.
    QFuture<void> start(std::function<void()> job);

    QThreadPool m_pool;
    std::function<void()> m_beforeEach;
};

template <typename T> QCoro::Task<T> SerialWorker::run(std::function<T()> job) {
    struct Result {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto result = std::make_shared<Result>();
    // Named, not made inside the co_await: GCC 12 mishandles such temporaries.
    std::function<void()> work = [result, job = std::move(job)] {
        try {
            result->value.emplace(job());
        } catch (...) {
            result->error = std::current_exception();
        }
    };
    const QFuture<void> done = start(std::move(work));
    co_await done;
    if (result->error)
        std::rethrow_exception(result->error);
    T value = std::move(*result->value);
    co_return value;
}
