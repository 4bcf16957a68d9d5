#include "audio/MicCapture.h"

#include "audio/CaptureError.h"
#include "platform/Log.h"

MicCapture::MicCapture(QObject* parent)
    : PulseCapture(parent) {}

// The captures' callbacks may still run until stop() has returned.
MicCapture::~MicCapture() {
    stop();
}

bool MicCapture::isEchoCancelling(const PulseClient::SourceInfo& source) {
    if (source.isMonitor)
        return false;
    // PulseAudio names the module as the driver; PipeWire's service names its nodes.
    return source.driver.contains(QLatin1String("echo-cancel")) ||
           source.name.contains(QLatin1String("echo-cancel")) ||
           source.name.contains(QLatin1String("echo_cancel"));
}

MicCapture::SourceChoice MicCapture::chooseSource(const QList<PulseClient::SourceInfo>& sources,
                                                  const QString& defaultSource) {
    SourceChoice choice;
    const PulseClient::SourceInfo* input = nullptr;
    for (const auto& source : sources)
        if (!defaultSource.isEmpty() && source.name == defaultSource)
            input = &source;
    if (!input || input->isMonitor)
        return choice;
    if (isEchoCancelling(*input)) {
        choice.source = *input;
        choice.echoCancelling = true;
        return choice;
    }
    // An echo canceller over another device would swap the user's microphone for a
    // different one; one that does not say what it reads is taken on trust.
    for (const auto& source : sources) {
        if (isEchoCancelling(source) &&
            (source.masterDevice == input->name || source.masterDevice.isEmpty())) {
            choice.source = source;
            choice.echoCancelling = true;
            return choice;
        }
    }
    choice.source = *input;
    choice.problem = QStringLiteral("no echo-cancelling source for %1").arg(input->name);
    return choice;
}

QCoro::Task<void> MicCapture::start() {
    const Run run = begin();
    std::exception_ptr failure;
    try {
        co_await run.client().connect();
        const PulseClient::ServerInfo server = co_await run.client().serverInfo();
        const QList<PulseClient::SourceInfo> sources = co_await run.client().sources();
        run.client();
        const SourceChoice choice = chooseSource(sources, server.defaultSource);
        if (!choice.source)
            throw CaptureError(CaptureError::Kind::noMicrophone);
        if (!choice.echoCancelling)
            klog("voice processing unavailable: %s", qUtf8Printable(choice.problem));

        PulseClient::RecordOptions options;
        options.source = choice.source->name;
        options.channels = choice.source->channels;
        options.sampleRate = choice.source->sampleRate;
        options.channelMap = choice.source->channelMap;
        options.streamName = QStringLiteral("Microphone");

        // The capture's own thread runs this; `capture` is valid for as long as `live` is set.
        MicCapture* capture = this;
        const std::shared_ptr<std::atomic<bool>> live = run.live;
        const int channels = options.channels;
        const double rate = options.sampleRate;
        std::vector<float> pending;
        pending.reserve(bufferFrames * 2);
        auto onData = [capture, live, channels, rate, pending](const float* samples,
                                                               std::size_t frames) mutable {
            for (std::size_t i = 0; i < frames; ++i)
                pending.push_back(samples[i * std::size_t(channels)]);
            std::size_t used = 0;
            while (pending.size() - used >= bufferFrames) {
                auto buffer = AudioBuffer::mono(
                    std::vector<float>(pending.begin() + std::ptrdiff_t(used),
                                       pending.begin() + std::ptrdiff_t(used + bufferFrames)),
                    rate);
                used += bufferFrames;
                if (!*live)
                    return;
                // A copy: the callback may destroy the capture, and with it the original.
                if (auto callback = capture->onBuffer)
                    callback(buffer);
            }
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used));
        };
        const PulseClient::EndHandler onEnd = endHandler(run, "microphone");
        const PulseClient::StreamFormat format = co_await run.client().record(options, onData, onEnd);
        run.client();
        m_echoCancellation = choice.echoCancelling;
        klog("mic format %s, %s (echo cancellation=%d)", qUtf8Printable(format.description),
             qUtf8Printable(format.source), m_echoCancellation ? 1 : 0);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        run.fail(failure);
}

void MicCapture::stop() {
    PulseCapture::stop();
    m_echoCancellation = false;
}
