#include "audio/MicCapture.h"

#include "audio/CaptureError.h"
#include "platform/Log.h"

MicCapture::MicCapture(std::shared_ptr<PulseClient> client, QObject* parent)
    : PulseCapture(std::move(client), parent) {}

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
        co_await client().connect();
        run.check();
        const PulseClient::Devices devices = client().devices();
        const SourceChoice choice = chooseSource(devices.sources, devices.defaultSource);
        if (!choice.source)
            throw CaptureError(CaptureError::Kind::noMicrophone);
        if (!choice.echoCancelling)
            klog("voice processing unavailable: %s", qUtf8Printable(choice.problem));

        PulseClient::RecordOptions options; // the source's own channels and rate
        options.streamName = QStringLiteral("Microphone");

        // The capture's own thread runs these; `capture` is valid for as long as `live` is
        // set, and the chooser only until the recording is stopped, which the destructor does.
        MicCapture* capture = this;
        auto chooser = [capture](const PulseClient::Devices& now) -> std::optional<PulseClient::SourceInfo> {
            const SourceChoice chosen = chooseSource(now.sources, now.defaultSource);
            if (chosen.source)
                capture->m_echoCancellation = chosen.echoCancelling;
            return chosen.source;
        };
        const std::shared_ptr<std::atomic<bool>> live = run.live;
        std::vector<float> pending;
        pending.reserve(bufferFrames * 2);
        quint32 pendingRate = 0;
        auto onData = [capture, live, pending, pendingRate](const float* samples, std::size_t frames,
                                                            const PulseClient::StreamFormat& format) mutable {
            // Another microphone, at another rate: its audio starts a buffer of its own.
            if (format.sampleRate != pendingRate) {
                pending.clear();
                pendingRate = format.sampleRate;
            }
            const auto channels = std::size_t(format.channels);
            for (std::size_t i = 0; i < frames; ++i)
                pending.push_back(samples[i * channels]);
            std::size_t used = 0;
            while (pending.size() - used >= bufferFrames) {
                auto buffer = AudioBuffer::mono(
                    std::vector<float>(pending.begin() + std::ptrdiff_t(used),
                                       pending.begin() + std::ptrdiff_t(used + bufferFrames)),
                    double(pendingRate));
                used += bufferFrames;
                if (!*live)
                    return;
                // A copy: the callback may destroy the capture, and with it the original.
                if (auto callback = capture->onBuffer)
                    callback(buffer);
            }
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used));
        };
        const PulseClient::StreamFormat format =
            co_await record(run, options, std::move(chooser), std::move(onData), "microphone");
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
