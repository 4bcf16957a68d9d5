#pragma once

#include "platform/SpeechEngine.h"

#include <memory>
#include <mutex>

class PocketSphinxDecoder;

// The continuous speech engine on pocketsphinx: its voice detector ends an utterance after
// half a second of silence, which gives a final result; the growing hypothesis in between
// gives volatile results. Speech that goes on without such a pause is ended after 10 to 15 s.
// Final texts are in sentence case (sentenceFromEngineText).
class PocketSphinxEngine final : public SpeechEngine {
public:
    explicit PocketSphinxEngine(QString modelDirectory = {});
    ~PocketSphinxEngine() override;

    double sampleRate() const override;
    void setHandlers(ResultHandler onResult, FailureHandler onFailure) override;
    QCoro::Task<void> prepare() override;
    void write(std::vector<qint16> samples) override;
    void finalize(Completion done) override;
    void finishThroughEndOfInput(Completion done) override;

    double backlogSeconds() const override;
    double skippedSeconds() const override;

    // The audio written and not decoded yet is kept to this many seconds: beyond it the
    // oldest goes (skippedSeconds), so that a machine too slow to decode live keeps to the
    // speech of the last seconds instead of falling further behind for the whole session.
    static constexpr double maxBacklog = 15.0;

    // Decodes at most this many seconds of audio a second, as a slow machine would
    // (benchmarks). Set before the first write.
    void setPace(double audioSecondsPerSecond);

    // Blocks until everything written so far has been decoded. Benchmarks pace their input
    // by it, so that the engine meets the audio as it does live: never with a backlog.
    void waitUntilDecoded() const;

    struct Session;

private:
    QString m_modelDirectory;
    std::shared_ptr<Session> m_session;
    std::shared_ptr<PocketSphinxDecoder> m_decoder;
};
