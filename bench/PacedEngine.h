#pragma once

#include "platform/PocketSphinxEngine.h"

#include <memory>

// A transcriber's real engine, shared with the benchmark: the benchmark waits on it until
// what was written has been decoded, and keeps it after the transcriber lets it go.
class PacedEngine final : public SpeechEngine {
public:
    explicit PacedEngine(std::shared_ptr<PocketSphinxEngine> engine)
        : m_engine(std::move(engine)) {}

    double sampleRate() const override { return m_engine->sampleRate(); }
    void setHandlers(ResultHandler onResult, FailureHandler onFailure) override {
        m_engine->setHandlers(std::move(onResult), std::move(onFailure));
    }
    QCoro::Task<void> prepare() override { return m_engine->prepare(); }
    void write(std::vector<qint16> samples) override { m_engine->write(std::move(samples)); }
    void finalize(Completion done) override { m_engine->finalize(std::move(done)); }
    void finishThroughEndOfInput(Completion done) override {
        m_engine->finishThroughEndOfInput(std::move(done));
    }

private:
    std::shared_ptr<PocketSphinxEngine> m_engine;
};
