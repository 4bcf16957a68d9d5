#pragma once

#include "platform/SpeechEngine.h"

#include <QStringList>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

// A scripted speech engine for transcriber tests. The test keeps the control block; the
// engine the transcriber owns reports what it is given there, and the test plays the
// engine's side: results, failures and the completion of finalize and finish requests, all
// on the calling (test) thread.
class FakeSpeechEngine final : public SpeechEngine {
public:
    struct Control {
        // Set up by the test before start.
        double sampleRate = 16000;
        std::optional<SpeechEngineError> prepareError;
        // Set by the test at any time: how far the engine is behind, and what it skipped.
        double backlog = 0;
        double skipped = 0;

        // Seen by the test.
        QStringList localesAsked;
        bool prepared = false;
        bool destroyed = false;
        std::vector<std::vector<qint16>> written;
        int finalizeRequests = 0;
        int finishRequests = 0;

        // The engine's side.
        void volatileResult(const QString& text, double endTime = -1);
        void finalResult(const QString& text, double endTime = -1);
        void fail(const SpeechEngineError& error);
        // Completes the oldest open finalize request; false when there is none.
        bool completeFinalize();
        bool completeFinish();
        std::size_t samplesWritten() const;

        mutable std::mutex mutex;
        SpeechEngine::ResultHandler onResult;
        SpeechEngine::FailureHandler onFailure;
        std::deque<SpeechEngine::Completion> finalizes;
        std::deque<SpeechEngine::Completion> finishes;
    };

    explicit FakeSpeechEngine(std::shared_ptr<Control> control)
        : m_control(std::move(control)) {}
    ~FakeSpeechEngine() override;

    // A factory for AnalyzerTranscriber::create that makes engines on this control block.
    static std::function<std::unique_ptr<SpeechEngine>(const QString&)>
    factory(std::shared_ptr<Control> control);

    double sampleRate() const override { return m_control->sampleRate; }
    void setHandlers(ResultHandler onResult, FailureHandler onFailure) override;
    QCoro::Task<void> prepare() override;
    void write(std::vector<qint16> samples) override;
    void finalize(Completion done) override;
    void finishThroughEndOfInput(Completion done) override;
    double backlogSeconds() const override;
    double skippedSeconds() const override;

private:
    std::shared_ptr<Control> m_control;
};
