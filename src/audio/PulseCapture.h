#pragma once

#include "model/AudioBuffer.h"
#include "platform/PulseClient.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

// What the captures over the sound server share: one recording at a time, each start with a
// client of its own, which a later start, a stop or the destructor takes away.
//
// start, stop and the destructor run on the main thread. Buffers and onStop arrive on the
// capture's own thread (its sound-server loop), one at a time, in order; the callbacks are
// set before start and not changed while it runs, and must return quickly without waiting
// for the main thread. No callback runs once stop() has returned or the capture is
// destroyed, and a callback may stop or destroy its capture.
class PulseCapture : public QObject {
public:
    ~PulseCapture() override;

    std::function<void(const AudioBuffer&)> onBuffer;
    // The stream failed or ended, or the server went away, while running: the server's text
    // ("Connection terminated"). Once per start.
    std::function<void(const QString& error)> onStop;

    // Harmless when not started or already stopped.
    virtual void stop();

protected:
    explicit PulseCapture(QObject* parent = nullptr);

    // One start of the capture.
    class Run {
    public:
        // Set while the run's callbacks may reach the capture: stop() clears it before it
        // ends the loop, so a callback that finds it set may use the capture.
        std::shared_ptr<std::atomic<bool>> live;

        // The run's client. After every wait: throws CaptureError "stopped" when the capture
        // was stopped, started again or destroyed meanwhile.
        PulseClient& client() const;
        // Ends a start that failed: stops the capture and throws the failure, or "stopped"
        // when the run had already been replaced.
        [[noreturn]] void fail(std::exception_ptr failure) const;

    private:
        friend class PulseCapture;
        QPointer<PulseCapture> m_capture;
        quint64 m_id = 0;
    };

    // Stops what runs and begins a new run with a client of its own.
    Run begin();
    // The report of the run's end: logged as "<what> stopped: <error>", then handed to
    // onStop while the run is live.
    PulseClient::EndHandler endHandler(const Run& run, const char* what);

private:
    bool isCurrent(quint64 run) const;

    // A callback may stop its capture from the capture's thread, so the run and its client
    // change hands under this lock.
    mutable std::mutex m_mutex;
    quint64 m_run = 0;
    std::unique_ptr<PulseClient> m_client;
    std::shared_ptr<std::atomic<bool>> m_live;
};
