#include "audio/SystemAudioCapture.h"

#include "audio/CaptureError.h"
#include "platform/Log.h"

#include <QPointer>

SystemAudioCapture::SystemAudioCapture(QObject* parent)
    : QObject(parent) {}

SystemAudioCapture::~SystemAudioCapture() {
    stop();
}

QCoro::Task<void> SystemAudioCapture::start() {
    stop();
    auto live = std::make_shared<std::atomic<bool>>(true);
    quint64 run = 0;
    {
        std::lock_guard lock(m_mutex);
        run = m_run;
        m_client = std::make_unique<PulseClient>();
        m_live = live;
    }
    QPointer<SystemAudioCapture> self(this);
    // After every wait: the capture may have been stopped, restarted or destroyed meanwhile.
    auto client = [self, run]() -> PulseClient& {
        if (!self)
            throw CaptureError(CaptureError::Kind::stopped);
        std::lock_guard lock(self->m_mutex);
        if (self->m_run != run || !self->m_client)
            throw CaptureError(CaptureError::Kind::stopped);
        return *self->m_client;
    };

    std::exception_ptr failure;
    try {
        co_await client().connect();
        const PulseClient::ServerInfo server = co_await client().serverInfo();
        if (server.defaultSink.isEmpty())
            throw CaptureError(CaptureError::Kind::noOutputDevice);
        const std::optional<PulseClient::SinkInfo> sink = co_await client().sinkInfo(server.defaultSink);
        if (!sink || sink->monitorSource.isEmpty())
            throw CaptureError(CaptureError::Kind::noOutputDevice);

        PulseClient::RecordOptions options;
        options.source = sink->monitorSource;
        options.channels = 1;
        options.sampleRate = sampleRate;
        options.streamName = QStringLiteral("Call audio");
        // Following the server to another source could mean hearing a microphone as the call.
        options.dontMove = true;

        // The capture's own thread runs these; `capture` is valid for as long as `live` is set,
        // because stop() clears it before it ends the loop.
        client();
        SystemAudioCapture* capture = this;
        auto onData = [capture, live](const float* samples, std::size_t frames) {
            if (!*live || frames == 0)
                return;
            // A copy: the callback may destroy the capture, and with it the original.
            if (auto callback = capture->onBuffer)
                callback(AudioBuffer::mono(std::vector<float>(samples, samples + frames), sampleRate));
        };
        auto onEnd = [capture, live](const QString& error) {
            klog("call audio stopped: %s", qUtf8Printable(error));
            if (!*live)
                return;
            if (auto callback = capture->onStop)
                callback(error);
        };
        const PulseClient::StreamFormat format = co_await client().record(options, onData, onEnd);
        client();
        klog("call audio format %s, %s", qUtf8Printable(format.description), qUtf8Printable(format.source));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!self || !self->isCurrent(run))
            throw CaptureError(CaptureError::Kind::stopped);
        self->stop();
        std::rethrow_exception(failure);
    }
}

bool SystemAudioCapture::isCurrent(quint64 run) const {
    std::lock_guard lock(m_mutex);
    return m_run == run && m_client;
}

void SystemAudioCapture::stop() {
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
