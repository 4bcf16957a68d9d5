/*
 * Ties each start to a run number and a live flag. A subclass calls begin(), then record(), with
 * check() after its own waits. stop() raises the number, which is how a start still waiting learns
 * that it was replaced, and clears the flag that callbacks read on the capture's thread.
 */
#include "audio/PulseCapture.h"

#include "audio/CaptureError.h"
#include "platform/Log.h"

PulseCapture::PulseCapture(std::shared_ptr<PulseClient> client, QObject* parent)
    : QObject(parent)
    , m_client(client ? std::move(client) : std::make_shared<PulseClient>()) {}

PulseCapture::~PulseCapture() {
    PulseCapture::stop();
}

PulseCapture::Run PulseCapture::begin() {
    // Must come before the lock, since stop() takes the same mutex. It also raises m_run, so the
    // id taken below belongs to no earlier run.
    stop();
    Run run;
    run.live = std::make_shared<std::atomic<bool>>(true);
    run.m_capture = this;
    std::lock_guard lock(m_mutex);
    run.m_id = m_run;
    m_live = run.live;
    return run;
}

void PulseCapture::Run::check() const {
    if (!m_capture || !m_capture->isCurrent(m_id))
        throw CaptureError(CaptureError::Kind::stopped);
}

void PulseCapture::Run::fail(std::exception_ptr failure) const {
    // Checked before stop(), which would otherwise end the run that replaced this one.
    if (!m_capture || !m_capture->isCurrent(m_id))
        throw CaptureError(CaptureError::Kind::stopped);
    m_capture->stop();
    std::rethrow_exception(failure);
}

QCoro::Task<PulseClient::StreamFormat> PulseCapture::record(Run run, PulseClient::RecordOptions options,
                                                            PulseClient::Chooser chooser,
                                                            PulseClient::DataHandler onData,
                                                            const char* what) {
    // The capture's own thread runs this; `capture` is valid for as long as `live` is set.
    PulseCapture* capture = this;
    auto onEnd = [capture, live = run.live, what](const QString& error) {
        klog("%s stopped: %s", what, qUtf8Printable(error));
        if (!*live)
            return;
        // A copy: the callback may destroy the capture, and with it the original.
        if (auto callback = capture->onStop)
            callback(error);
    };
    // The client stays alive for the whole start, even when the capture goes meanwhile.
    const std::shared_ptr<PulseClient> client = m_client;
    PulseClient::Recording recording =
        client->record(options, std::move(chooser), std::move(onData), std::move(onEnd));
    bool current = false;
    {
        // A stop() that ran before the id was stored had no recording to end, so in that case it
        // is ended here.
        std::lock_guard lock(m_mutex);
        current = m_run == run.m_id;
        if (current)
            m_recording = recording.id;
    }
    if (!current) {
        client->stopRecording(recording.id);
        throw CaptureError(CaptureError::Kind::stopped);
    }
    const PulseClient::StreamFormat format = co_await recording.started;
    run.check();
    co_return format;
}

bool PulseCapture::isCurrent(quint64 run) const {
    std::lock_guard lock(m_mutex);
    return m_run == run;
}

void PulseCapture::stop() {
    std::optional<PulseClient::RecordingId> recording;
    {
        std::lock_guard lock(m_mutex);
        // Outdates the current run: one begun with id 1 finds 2 here, and its next check() throws.
        ++m_run;
        if (m_live)
            *m_live = false;
        m_live.reset();
        // Taking the id out makes a second stop() find nothing to end.
        recording = std::exchange(m_recording, std::nullopt);
    }
    // No callback of the recording runs after this.
    if (recording)
        m_client->stopRecording(*recording);
}
