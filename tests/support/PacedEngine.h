#pragma once

#include "platform/PocketSphinxEngine.h"

#include <deque>
#include <memory>
#include <mutex>

// A transcriber's real engine, shared with the benchmark or test that drives it: the driver
// waits on it until what was written has been decoded, and keeps it after the transcriber
// lets it go.
//
// With a lag, each block of audio reaches the engine only once `lag` newer blocks have come
// (every block before a finalize or the end of the input): the engine is that far behind the
// audio, as it is live on a busy machine, where the speaker's pause is noticed before the
// engine has heard the end of the speech.
class PacedEngine final : public SpeechEngine {
public:
    explicit PacedEngine(std::shared_ptr<PocketSphinxEngine> engine, std::size_t lag = 0)
        : m_engine(std::move(engine))
        , m_lag(lag) {}

    double sampleRate() const override { return m_engine->sampleRate(); }
    void setHandlers(ResultHandler onResult, FailureHandler onFailure) override {
        m_engine->setHandlers(std::move(onResult), std::move(onFailure));
    }
    QCoro::Task<void> prepare() override { return m_engine->prepare(); }
    void write(std::vector<qint16> samples) override {
        std::lock_guard lock(m_mutex);
        m_held.push_back(std::move(samples));
        while (m_held.size() > m_lag)
            passOldest();
    }
    double backlogSeconds() const override { return m_engine->backlogSeconds(); }
    double skippedSeconds() const override { return m_engine->skippedSeconds(); }
    void finalize(Completion done) override {
        flush();
        m_engine->finalize(std::move(done));
    }
    void finishThroughEndOfInput(Completion done) override {
        flush();
        m_engine->finishThroughEndOfInput(std::move(done));
    }

private:
    void flush() {
        std::lock_guard lock(m_mutex);
        while (!m_held.empty())
            passOldest();
    }
    void passOldest() {
        m_engine->write(std::move(m_held.front()));
        m_held.pop_front();
    }

    std::shared_ptr<PocketSphinxEngine> m_engine;
    const std::size_t m_lag;
    std::mutex m_mutex;
    std::deque<std::vector<qint16>> m_held;
};
