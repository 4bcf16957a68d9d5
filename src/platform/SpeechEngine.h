#pragma once

#include "platform/SpeechEngineError.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <vector>

// One result of a continuous speech engine: the text of the current utterance so far
// (volatile) or its finished text (final), and how far into the audio fed to the engine it
// reaches, in seconds (negative when unknown).
struct SpeechResult {
    QString text;
    bool isFinal = false;
    double endTime = -1.0;

    bool hasEndTime() const { return endTime >= 0.0; }
};

// A speech engine that listens continuously: it takes audio in order through a queue that
// never blocks the caller, reports the growing text of each utterance and a final result
// when the utterance ends, can be asked to finalize what it has heard, and finishes when
// its input ends.
//
// Results, failures and completions arrive on the engine's own thread. Nothing arrives
// after the engine has been destroyed; destroying it from inside one of its own callbacks
// is allowed.
class SpeechEngine {
public:
    using ResultHandler = std::function<void(const SpeechResult&)>;
    using FailureHandler = std::function<void(const SpeechEngineError&)>;
    using Completion = std::function<void()>;

    virtual ~SpeechEngine() = default;

    // The sample rate of the 16-bit mono audio write() takes, in Hz; 0 when there is none.
    virtual double sampleRate() const = 0;

    // Set both before prepare(). The failure handler is called at most once, after which
    // no more results come.
    virtual void setHandlers(ResultHandler onResult, FailureHandler onFailure) = 0;

    // Loads the model; throws SpeechEngineError when it cannot.
    virtual QCoro::Task<void> prepare() = 0;

    // Queues audio at sampleRate(); never blocks on recognition.
    virtual void write(std::vector<qint16> samples) = 0;
    // Seconds of audio written and not decoded yet: how far recognition is behind. Any thread.
    virtual double backlogSeconds() const { return 0.0; }
    // Seconds of written audio never decoded because the backlog had reached its bound.
    virtual double skippedSeconds() const { return 0.0; }
    // Turns what has been heard so far into final results, after the audio queued before
    // it; then calls done.
    virtual void finalize(Completion done) = 0;
    // Ends the input: decodes what is queued, finalizes it and calls done. Later audio is
    // ignored.
    virtual void finishThroughEndOfInput(Completion done) = 0;
};
