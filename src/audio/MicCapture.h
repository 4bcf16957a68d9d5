#pragma once

#include "audio/PulseCapture.h"

#include <QCoroTask>
#include <atomic>

// The user's microphone: the sound server's default input, through an echo-cancelling
// source where the server has one for it, delivered as mono buffers of exactly 2048 frames
// (the first channel of the input, at its own rate). When the default input changes, or the
// microphone goes away, the capture goes on with the one chosen then; a buffer never mixes
// two of them. onStop reports that the server ended the recording (the server stopped, or
// the microphone went away and no other is left).
class MicCapture : public PulseCapture {
public:
    static constexpr quint32 bufferFrames = 2048;

    // client: the connection to record on; null makes one of the capture's own.
    explicit MicCapture(std::shared_ptr<PulseClient> client = nullptr, QObject* parent = nullptr);
    ~MicCapture() override;

    // Throws CaptureError (no microphone; stopped before it started) or PulseError (the
    // server's text). Starting again replaces the running capture: buffers never arrive twice.
    QCoro::Task<void> start();
    void stop() override;

    // Whether the capture reads an echo-cancelling source now.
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
    std::atomic<bool> m_echoCancellation{false};
};
