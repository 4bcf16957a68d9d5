#pragma once

#include "model/AudioBuffer.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

// One result of a recognition request: the text so far, or the request's final text.
struct RecognitionResult {
    QString text;
    bool isFinal = false;
};

// A failed recognition request.
struct RecognitionError {
    QString domain;
    int code = 0;
    QString description;
};

// Audio for one recognition request: one turn of speech. append() and endAudio() may be
// called from any thread and return at once.
class RecognitionRequest {
public:
    virtual ~RecognitionRequest() = default;
    // Ask for recognition on this computer rather than on a server; set before the task
    // starts.
    virtual void setRequiresOnDeviceRecognition(bool onDevice) = 0;
    virtual bool requiresOnDeviceRecognition() const = 0;
    virtual void append(const AudioBuffer& buffer) = 0;
    // The turn's audio is complete: the final result follows.
    virtual void endAudio() = 0;
};

// The recognition of one request. Its handler is called, on the recognizer's thread, with
// partial results, then with one final result or with an error (a result and no error, or
// an error and no result).
class RecognitionTask {
public:
    virtual ~RecognitionTask() = default;
    // Stops taking audio and finishes the recognition of what was taken.
    virtual void finish() = 0;
};

// A speech recognizer that works one request per turn.
class SpeechRecognizer {
public:
    using Handler =
        std::function<void(const std::optional<RecognitionResult>&, const std::optional<RecognitionError>&)>;

    virtual ~SpeechRecognizer() = default;
    virtual bool supportsOnDeviceRecognition() const = 0;
    // Whether requests that do not require on-device recognition go to a server.
    virtual bool supportsServerRecognition() const = 0;
    virtual std::shared_ptr<RecognitionRequest> makeRequest() = 0;
    virtual std::shared_ptr<RecognitionTask>
    recognitionTask(const std::shared_ptr<RecognitionRequest>& request, Handler handler) = 0;
};
