#include "audio/SystemAudioCapture.h"

#include "audio/CaptureError.h"
#include "platform/Log.h"

SystemAudioCapture::SystemAudioCapture(QObject* parent)
    : PulseCapture(parent) {}

// The captures' callbacks may still run until stop() has returned.
SystemAudioCapture::~SystemAudioCapture() {
    stop();
}

QCoro::Task<void> SystemAudioCapture::start() {
    const Run run = begin();
    std::exception_ptr failure;
    try {
        co_await run.client().connect();
        const PulseClient::ServerInfo server = co_await run.client().serverInfo();
        if (server.defaultSink.isEmpty())
            throw CaptureError(CaptureError::Kind::noOutputDevice);
        const std::optional<PulseClient::SinkInfo> sink = co_await run.client().sinkInfo(server.defaultSink);
        if (!sink || sink->monitorSource.isEmpty())
            throw CaptureError(CaptureError::Kind::noOutputDevice);

        PulseClient::RecordOptions options;
        options.source = sink->monitorSource;
        options.channels = 1;
        options.sampleRate = sampleRate;
        options.streamName = QStringLiteral("Call audio");
        // Following the server to another source could mean hearing a microphone as the call.
        options.dontMove = true;

        // The capture's own thread runs this; `capture` is valid for as long as `live` is set.
        run.client();
        SystemAudioCapture* capture = this;
        const std::shared_ptr<std::atomic<bool>> live = run.live;
        auto onData = [capture, live](const float* samples, std::size_t frames) {
            if (!*live || frames == 0)
                return;
            // A copy: the callback may destroy the capture, and with it the original.
            if (auto callback = capture->onBuffer)
                callback(AudioBuffer::mono(std::vector<float>(samples, samples + frames), sampleRate));
        };
        const PulseClient::EndHandler onEnd = endHandler(run, "call audio");
        const PulseClient::StreamFormat format = co_await run.client().record(options, onData, onEnd);
        run.client();
        klog("call audio format %s, %s", qUtf8Printable(format.description), qUtf8Printable(format.source));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        run.fail(failure);
}
