#pragma once

#include "model/AudioBuffer.h"

#include <QCoroTask>
#include <QString>
#include <functional>

// One audio capture as the session engine uses it: the call audio or the microphone.
//
// start, stop and setHandlers run on the main thread. Buffers and the stop report arrive on
// the capture's own thread, must return quickly and never wait for the main thread. The
// handlers are set while the capture is stopped and kept until they are set again; no
// handler runs once stop() has returned.
class CaptureSource {
public:
    using BufferHandler = std::function<void(const AudioBuffer&)>;
    // The capture ended by itself while running (the device or the sound server went away).
    using StopHandler = std::function<void(const QString& error)>;

    virtual ~CaptureSource() = default;

    virtual void setHandlers(BufferHandler onBuffer, StopHandler onStop) = 0;
    // Throws the capture's error (CaptureError, PulseError) when it cannot start, and
    // CaptureError "stopped" when stop() comes before the start has finished.
    virtual QCoro::Task<void> start() = 0;
    // Harmless when not started or already stopped.
    virtual void stop() = 0;
};
