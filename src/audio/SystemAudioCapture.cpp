#include "audio/SystemAudioCapture.h"

#include "audio/CaptureError.h"
#include "platform/Log.h"

SystemAudioCapture::SystemAudioCapture(std::shared_ptr<PulseClient> client, QObject* parent)
    : PulseCapture(std::move(client), parent) {}

// The captures' callbacks may still run until stop() has returned.
SystemAudioCapture::~SystemAudioCapture() {
    stop();
}

std::optional<PulseClient::SourceInfo> SystemAudioCapture::chooseSource(const PulseClient::Devices& devices) {
    const PulseClient::SinkInfo* sink = devices.sink(devices.defaultSink);
    if (!sink || sink->monitorSource.isEmpty())
        return std::nullopt;
    if (const PulseClient::SourceInfo* monitor = devices.source(sink->monitorSource))
        return *monitor;
    // Listed with its sink before the source list has it: the name is all a recording needs.
    PulseClient::SourceInfo monitor;
    monitor.name = sink->monitorSource;
    monitor.isMonitor = true;
    return monitor;
}

QCoro::Task<void> SystemAudioCapture::start() {
    const Run run = begin();
    std::exception_ptr failure;
    try {
        co_await client().connect();
        run.check();
        if (!chooseSource(client().devices()))
            throw CaptureError(CaptureError::Kind::noOutputDevice);

        PulseClient::RecordOptions options;
        options.channels = 1;
        options.sampleRate = sampleRate;
        options.streamName = QStringLiteral("Call audio");

        // The capture's own thread runs this; `capture` is valid for as long as `live` is set.
        SystemAudioCapture* capture = this;
        auto onData = [capture, live = run.live](const float* samples, std::size_t frames,
                                                 const PulseClient::StreamFormat&) {
            if (!*live || frames == 0)
                return;
            // A copy: the callback may destroy the capture, and with it the original.
            if (auto callback = capture->onBuffer)
                callback(AudioBuffer::mono(std::vector<float>(samples, samples + frames), sampleRate));
        };
        const PulseClient::StreamFormat format =
            co_await record(run, options, &SystemAudioCapture::chooseSource, std::move(onData), "call audio");
        klog("call audio format %s, %s", qUtf8Printable(format.description), qUtf8Printable(format.source));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        run.fail(failure);
}
