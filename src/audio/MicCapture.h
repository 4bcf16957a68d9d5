#pragma once

#include "audio/AudioBuffer.h"
#include "platform/PulseClient.h"

#include <QCoroTask>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The user's microphone: the sound server's default input, through an echo-cancelling
// source where the server has one for it, delivered as mono buffers of exactly 2048 frames
// (the first channel of the input, at its own rate).
//
// start, stop and the destructor run on the main thread. Buffers arrive on the capture's
// own thread (its sound-server loop), one at a time, in order; the callbacks are set before
// start and not changed while it runs, and must return quickly without waiting for the
// main thread. No callback runs once stop() has returned or the capture is destroyed, and
// a callback may stop or destroy its capture.
class MicCapture : public QObject {
public:
    static constexpr quint32 bufferFrames = 2048;

    explicit MicCapture(QObject* parent = nullptr);
    ~MicCapture() override;

    std::function<void(const AudioBuffer&)> onBuffer;
    // The server ended the recording (the device went away, the server stopped): its text.
    std::function<void(const QString& error)> onStop;

    // Throws CaptureError (no microphone; stopped before it started) or PulseError (the
    // server's text). Starting again replaces the running capture: buffers never arrive twice.
    QCoro::Task<void> start();
    // Harmless when not started or already stopped.
    void stop();

    // Whether the running capture reads an echo-cancelling source.
    bool echoCancellation() const { return m_echoCancellation.load(); }

    struct SourceChoice {
        std::optional<PulseClient::SourceInfo> source; // none: no microphone
        bool echoCancelling = false;
        QString problem; // why voice processing is unavailable
    };
    // The source to record: the default input, or an echo-cancelling source that reads it. A
    // default that is the monitor of an output is no microphone at all: recording it would
    // hear the call as the user.
    static SourceChoice chooseSource(const QList<PulseClient::SourceInfo>& sources,
                                     const QString& defaultSource);
    static bool isEchoCancelling(const PulseClient::SourceInfo& source);

private:
    bool isCurrent(quint64 run) const;

    // A callback may stop its capture from the capture's thread, so the run and its client
    // change hands under this lock.
    mutable std::mutex m_mutex;
    quint64 m_run = 0;
    std::unique_ptr<PulseClient> m_client;
    std::shared_ptr<std::atomic<bool>> m_live;
    std::atomic<bool> m_echoCancellation{false};
};
