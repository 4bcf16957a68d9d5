/*
 * Queues jobs on a one-thread pool, with a future for each that finishes after its job;
 * destruction waits for the queue.
 */
#include "platform/SerialWorker.h"

SerialWorker::SerialWorker() {
    // One thread: the jobs run in the order they were given.
    m_pool.setMaxThreadCount(1);
}

SerialWorker::~SerialWorker() {
    m_pool.waitForDone();
}

QFuture<void> SerialWorker::start(std::function<void()> job) {
    // Shared because std::function needs a copyable callable and QPromise only moves.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    m_pool.start([promise, job = std::move(job), before = m_beforeEach] {
        if (before)
            before();
        job();
        promise->finish();
    });
    return future;
}

void SerialWorker::waitForDone() {
    m_pool.waitForDone();
}
