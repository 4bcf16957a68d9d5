#pragma once

#include "model/AudioBuffer.h"
#include "platform/PulseClient.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// What the captures over the sound server share: one recording at a time on the connection
// they were given, which follows the source its capture picks as the devices change.
//
// start, stop and the destructor run on the main thread. Buffers and onStop arrive on the
// capture's own thread (the connection's loop), one at a time, in order; the callbacks are
// set before start and not changed while it runs, and must return quickly without waiting
// for the main thread. No callback runs once stop() has returned or the capture is
// destroyed, and a callback may stop or destroy its capture.
class PulseCapture : public QObject {
public:
    ~PulseCapture() override;

    std::function<void(const AudioBuffer&)> onBuffer;
    // The recording ended by itself while running: the server went away, or the device went
    // away and no other can take its place. The server's text ("Connection terminated").
    // Once per start.
    std::function<void(const QString& error)> onStop;

    // Harmless when not started or already stopped.
    virtual void stop();

protected:
    // client: the connection to record on; null makes one of the capture's own.
    explicit PulseCapture(std::shared_ptr<PulseClient> client, QObject* parent = nullptr);

    // One start of the capture.
    class Run {
    public:
        // Set while the run's callbacks may reach the capture: stop() clears it before it
        // ends the recording, so a callback that finds it set may use the capture.
        std::shared_ptr<std::atomic<bool>> live;

        // After every wait: throws CaptureError "stopped" when the capture was stopped,
        // started again or destroyed meanwhile.
        void check() const;
        // Ends a start that failed: stops the capture and throws the failure, or "stopped"
        // when the run had already been replaced.
        [[noreturn]] void fail(std::exception_ptr failure) const;

    private:
        friend class PulseCapture;
        QPointer<PulseCapture> m_capture;
        quint64 m_id = 0;
    };

    // Stops what runs and begins a new run.
    Run begin();
    // Connects when needed and records what the chooser picks, as the run's recording; its
    // end is logged as "<what> stopped: <error>" and handed to onStop while the run is live.
    // Throws PulseError, or CaptureError "stopped" when the run was replaced meanwhile.
    QCoro::Task<PulseClient::StreamFormat> record(Run run, PulseClient::RecordOptions options,
                                                  PulseClient::Chooser chooser,
                                                  PulseClient::DataHandler onData, const char* what);
    PulseClient& client() const { return *m_client; }

private:
    bool isCurrent(quint64 run) const;

    std::shared_ptr<PulseClient> m_client;
    // A callback may stop its capture from the capture's thread, so the run and its
    // recording change hands under this lock. Never held while calling the client.
    mutable std::mutex m_mutex;
    quint64 m_run = 0;
    std::optional<PulseClient::RecordingId> m_recording;
    std::shared_ptr<std::atomic<bool>> m_live;
};
