/*
 * Stands in for a speech engine by parking everything in a control block shared with the test.
 * Calls from the transcriber store samples, handlers and completions there; the test then calls
 * the Control methods to deliver results or failures and to release completions in the order they
 * were queued. The block is held by shared pointer, so the test can still read it after the engine
 * is gone. Its mutex guards the stored state but is not held while a handler or completion runs.
 */
#include "FakeSpeechEngine.h"

void FakeSpeechEngine::Control::volatileResult(const QString& text, double endTime) {
    // The handler is copied under the lock and called after its release. A handler that calls back
    // into the engine, say with finalize(), would otherwise deadlock on the same non-recursive
    // mutex. With no handler set, the result is dropped.
    SpeechEngine::ResultHandler handler;
    {
        std::lock_guard lock(mutex);
        handler = onResult;
    }
    if (handler)
        handler(SpeechResult{text, false, endTime});
}

void FakeSpeechEngine::Control::finalResult(const QString& text, double endTime) {
    SpeechEngine::ResultHandler handler;
    {
        std::lock_guard lock(mutex);
        handler = onResult;
    }
    if (handler)
        handler(SpeechResult{text, true, endTime});
}

void FakeSpeechEngine::Control::fail(const SpeechEngineError& error) {
    SpeechEngine::FailureHandler handler;
    {
        std::lock_guard lock(mutex);
        handler = onFailure;
    }
    if (handler)
        handler(error);
}

bool FakeSpeechEngine::Control::completeFinalize() {
    SpeechEngine::Completion done;
    {
        std::lock_guard lock(mutex);
        if (finalizes.empty())
            return false;
        // Taken off the queue before it runs, so a completion that asks for another finalize
        // queues a new entry instead of disturbing this one. An empty completion still counts as
        // completed and gives true.
        done = std::move(finalizes.front());
        finalizes.pop_front();
    }
    if (done)
        done();
    return true;
}

bool FakeSpeechEngine::Control::completeFinish() {
    SpeechEngine::Completion done;
    {
        std::lock_guard lock(mutex);
        if (finishes.empty())
            return false;
        // Finish requests have their own queue, so a test can complete one while finalize requests
        // are still open.
        done = std::move(finishes.front());
        finishes.pop_front();
    }
    if (done)
        done();
    return true;
}

std::size_t FakeSpeechEngine::Control::samplesWritten() const {
    std::lock_guard lock(mutex);
    std::size_t total = 0;
    // Sums samples, not blocks: writes of 160 and 320 samples give 480.
    for (const auto& block : written)
        total += block.size();
    return total;
}

FakeSpeechEngine::~FakeSpeechEngine() {
    std::lock_guard lock(m_control->mutex);
    // After this, results and failures from the test go nowhere and the complete methods return
    // false, while the counters and written samples stay readable.
    m_control->destroyed = true;
    // A real engine drops its open requests and never calls back once destroyed.
    m_control->onResult = nullptr;
    m_control->onFailure = nullptr;
    m_control->finalizes.clear();
    m_control->finishes.clear();
}

std::function<std::unique_ptr<SpeechEngine>(const QString&)>
FakeSpeechEngine::factory(std::shared_ptr<Control> control) {
    // The lambda owns a share of the control block, so the block lives at least as long as the
    // factory. Engines made by repeated calls all report to that one block.
    return [control](const QString& locale) -> std::unique_ptr<SpeechEngine> {
        {
            std::lock_guard lock(control->mutex);
            control->localesAsked << locale;
        }
        return std::make_unique<FakeSpeechEngine>(control);
    };
}

void FakeSpeechEngine::setHandlers(ResultHandler onResult, FailureHandler onFailure) {
    std::lock_guard lock(m_control->mutex);
    m_control->onResult = std::move(onResult);
    m_control->onFailure = std::move(onFailure);
}

QCoro::Task<void> FakeSpeechEngine::prepare() {
    // The error is copied, not consumed, so every prepare() fails until the test clears it. The
    // throw waits until the lock is released and reaches the caller through the awaited task.
    std::optional<SpeechEngineError> error;
    {
        std::lock_guard lock(m_control->mutex);
        error = m_control->prepareError;
        m_control->prepared = !error;
    }
    if (error)
        throw *error;
    co_return;
}

double FakeSpeechEngine::backlogSeconds() const {
    std::lock_guard lock(m_control->mutex);
    return m_control->backlog;
}

double FakeSpeechEngine::skippedSeconds() const {
    std::lock_guard lock(m_control->mutex);
    return m_control->skipped;
}

void FakeSpeechEngine::write(std::vector<qint16> samples) {
    std::lock_guard lock(m_control->mutex);
    m_control->written.push_back(std::move(samples));
}

void FakeSpeechEngine::finalize(Completion done) {
    std::lock_guard lock(m_control->mutex);
    // Counts requests ever made and does not fall when one completes; the queue holds only the
    // open ones.
    ++m_control->finalizeRequests;
    m_control->finalizes.push_back(std::move(done));
}

void FakeSpeechEngine::finishThroughEndOfInput(Completion done) {
    std::lock_guard lock(m_control->mutex);
    ++m_control->finishRequests;
    m_control->finishes.push_back(std::move(done));
}
