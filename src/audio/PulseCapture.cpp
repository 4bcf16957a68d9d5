#include "audio/PulseCapture.h"

#include "audio/CaptureError.h"
#include "platform/Log.h"

PulseCapture::PulseCapture(QObject* parent)
    : QObject(parent) {}

PulseCapture::~PulseCapture() {
    PulseCapture::stop();
}

PulseCapture::Run PulseCapture::begin() {
    stop();
    Run run;
    run.live = std::make_shared<std::atomic<bool>>(true);
    run.m_capture = this;
    std::lock_guard lock(m_mutex);
    run.m_id = m_run;
    m_client = std::make_unique<PulseClient>();
    m_live = run.live;
    return run;
}

PulseClient& PulseCapture::Run::client() const {
    if (!m_capture)
        throw CaptureError(CaptureError::Kind::stopped);
    std::lock_guard lock(m_capture->m_mutex);
    if (m_capture->m_run != m_id || !m_capture->m_client)
        throw CaptureError(CaptureError::Kind::stopped);
    return *m_capture->m_client;
}

void PulseCapture::Run::fail(std::exception_ptr failure) const {
    if (!m_capture || !m_capture->isCurrent(m_id))
        throw CaptureError(CaptureError::Kind::stopped);
    m_capture->stop();
    std::rethrow_exception(failure);
}

PulseClient::EndHandler PulseCapture::endHandler(const Run& run, const char* what) {
    // The capture's own thread runs this; `capture` is valid for as long as `live` is set.
    PulseCapture* capture = this;
    return [capture, live = run.live, what](const QString& error) {
        klog("%s stopped: %s", what, qUtf8Printable(error));
        if (!*live)
            return;
        // A copy: the callback may destroy the capture, and with it the original.
        if (auto callback = capture->onStop)
            callback(error);
    };
}

bool PulseCapture::isCurrent(quint64 run) const {
    std::lock_guard lock(m_mutex);
    return m_run == run && m_client;
}

void PulseCapture::stop() {
    std::unique_ptr<PulseClient> client;
    {
        std::lock_guard lock(m_mutex);
        ++m_run;
        if (m_live)
            *m_live = false;
        m_live.reset();
        client = std::move(m_client);
    }
    // Closing joins the loop thread: no callback runs after this.
    client.reset();
}
