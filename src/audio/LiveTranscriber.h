#pragma once

#include "model/AudioBuffer.h"
#include "model/Speaker.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

// What the session engine needs of a transcriber: one per speaker and session.
//
// Transcribers are shared objects (std::shared_ptr); their own work holds them weakly.
// Callbacks are plain fields, set before start() and never changed while running; they
// are raised from any thread, never while the transcriber holds its lock, and an empty
// callback drops the event.
class LiveTranscriber {
public:
    using Callback = std::function<void(const QString&)>;

    virtual ~LiveTranscriber() = default;

    virtual Speaker speaker() const = 0;

    Callback onPartial; // the whole text of the current turn so far
    Callback onFinal;   // the finished text of a turn; empty when the text shown for it is withdrawn
    Callback onError;   // an error or status line for the session's status
    Callback onPause;   // the turn's text when the speaker pauses
    // After a pause: the recognizer's final reading of the turn so far, which may differ from
    // the first reading onPause gave; the turn's text goes on from it.
    Callback onPauseRead;

    virtual QString engineLabel() const = 0;

    // Begins recognition; may throw (TranscriberError or an engine error).
    virtual QCoro::Task<void> start() = 0;
    // Called on the capture's thread, once per buffer, in order; returns quickly.
    virtual void append(const AudioBuffer& buffer, float level) = 0;
    // Ends recognition; a last final text may still follow.
    virtual void stop() = 0;

    // Seconds of the audio given that recognition has not reached yet. Any thread.
    virtual double backlogSeconds() const { return 0.0; }
    // After stop: the audio given before it is still being recognized, and its text still
    // comes. A transcriber that cannot tell says false.
    virtual bool isFinishing() const { return false; }
    // After stop: isFinishing() has become false; every text was raised before it.
    std::function<void()> onFinished;
};
