#pragma once

#include "audio/LiveTranscriber.h"

#include <QString>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

// A transcriber the test plays: it reports the partial and final texts, pauses and error
// lines the test hands it, from whatever thread the test calls on, and counts the audio it
// is given. start() succeeds unless startError is set.
class FakeTranscriber final : public LiveTranscriber {
public:
    explicit FakeTranscriber(Speaker speaker, QString label = QStringLiteral("on-device"));

    Speaker speaker() const override { return m_speaker; }
    QString engineLabel() const override { return m_label; }
    QCoro::Task<void> start() override;
    void append(const AudioBuffer& buffer, float level) override;
    void stop() override;
    double backlogSeconds() const override { return backlog.load(); }
    bool isFinishing() const override { return finishing.load(); }

    // ---- set by the test (any time) ----
    // How far recognition is behind the audio, and whether a stopped transcriber still
    // recognizes what it was given before the stop.
    std::atomic<double> backlog{0.0};
    std::atomic<bool> finishing{false};

    // ---- set by the test (before start) ----
    // Thrown by start().
    std::exception_ptr startError;

    // ---- seen by the test ----
    QString localeId;
    // The end-of-turn silence the engine set, when it set one.
    std::optional<double> silenceToEndTurn;
    // Made as the analyzer (true) or the recognizer (false).
    bool isAnalyzer = true;
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> buffers{0};
    std::atomic<long long> frames{0};
    std::atomic<float> lastLevel{0};
    bool isRunning() const { return starts > 0 && stops == 0; }

    // ---- the transcriber's side: each calls its callback on the calling thread ----
    void partial(const QString& text);
    void final(const QString& text);
    void pause(const QString& text);
    void pauseRead(const QString& text);
    void error(const QString& text);
    // After stop: no longer finishing, and onFinished.
    void finish();

private:
    void raise(Callback LiveTranscriber::*which, const QString& text);

    const Speaker m_speaker;
    const QString m_label;
    std::mutex m_mutex;
};
