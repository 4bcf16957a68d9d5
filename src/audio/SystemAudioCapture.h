#pragma once

#include "audio/AudioBuffer.h"
#include "platform/PulseClient.h"

#include <QCoroTask>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The call: what the computer plays, heard on the monitor of the sound server's default
// output, as mono 32-bit float buffers at 48 kHz, in the pieces the server delivers (about
// 100 ms each). The monitor also carries this program's own sound.
//
// start, stop and the destructor run on the main thread. Buffers and onStop arrive on the
// capture's own thread (its sound-server loop), one at a time, in order; the callbacks are
// set before start and not changed while it runs, and must return quickly without waiting
// for the main thread. No callback runs once stop() has returned or the capture is
// destroyed, and a callback may stop or destroy its capture.
class SystemAudioCapture : public QObject {
public:
    static constexpr quint32 sampleRate = 48000;

    explicit SystemAudioCapture(QObject* parent = nullptr);
    ~SystemAudioCapture() override;

    std::function<void(const AudioBuffer&)> onBuffer;
    // The stream failed or ended, or the server went away, while running: the server's text
    // ("Connection terminated"). Once per start.
    std::function<void(const QString& error)> onStop;

    // Throws CaptureError (no output device to listen to; stopped before it started) or
    // PulseError (the server's text). Starting again replaces the running capture: buffers
    // never arrive twice.
    QCoro::Task<void> start();
    // Harmless when not started or already stopped.
    void stop();

private:
    bool isCurrent(quint64 run) const;

    // A callback may stop its capture from the capture's thread, so the run and its client
    // change hands under this lock.
    mutable std::mutex m_mutex;
    quint64 m_run = 0;
    std::unique_ptr<PulseClient> m_client;
    std::shared_ptr<std::atomic<bool>> m_live;
};
