#pragma once

#include "audio/PulseCapture.h"

#include <QCoroTask>

// The call: what the computer plays, heard on the monitor of the sound server's default
// output, as mono 32-bit float buffers at 48 kHz, in the pieces the server delivers (about
// 100 ms each). When the default output changes (headphones plugged in), or the output goes
// away, the capture goes on with the monitor of the default output then. The monitor also
// carries this program's own sound.
class SystemAudioCapture : public PulseCapture {
public:
    static constexpr quint32 sampleRate = 48000;

    // client: the connection to record on; null makes one of the capture's own.
    explicit SystemAudioCapture(std::shared_ptr<PulseClient> client = nullptr, QObject* parent = nullptr);
    ~SystemAudioCapture() override;

    // Throws CaptureError (no output device to listen to; stopped before it started) or
    // PulseError (the server's text). Starting again replaces the running capture: buffers
    // never arrive twice.
    QCoro::Task<void> start();

    // The monitor of the default output; none when there is no default output or it has no
    // monitor.
    static std::optional<PulseClient::SourceInfo> chooseSource(const PulseClient::Devices& devices);
};
