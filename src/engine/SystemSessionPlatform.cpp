/*
 * Gives the session engine its real machine: sound-server captures, permission checks and speech
 * transcribers. One PulseClient is made in the constructor and shared by the permissions object
 * and both captures, so permission probes can use the same client as the audio. The captures live
 * as long as the platform, while each make call hands a new, not yet started transcriber to the
 * caller. Handlers go into a capture before its start.
 */
#include "engine/SystemSessionPlatform.h"

#include "audio/AnalyzerTranscriber.h"
#include "audio/MicCapture.h"
#include "audio/StreamTranscriber.h"
#include "audio/SystemAudioCapture.h"
#include "engine/CaptureSource.h"
#include "platform/PocketSphinxDecoder.h"
#include "platform/PulseClient.h"
#include "platform/SpeechSupport.h"

namespace {

// The sound server's captures behind the engine's interface; they already keep their
// handlers as plain fields set while stopped.
template <typename Capture> class PulseCaptureSource final : public CaptureSource {
public:
    explicit PulseCaptureSource(std::shared_ptr<PulseClient> client)
        : m_capture(std::move(client)) {}

    // Both handlers are replaced by plain moves without a lock, so a call while the capture's
    // thread may be invoking them would be a data race.
    void setHandlers(BufferHandler onBuffer, StopHandler onStop) override {
        m_capture.onBuffer = std::move(onBuffer);
        m_capture.onStop = std::move(onStop);
    }
    QCoro::Task<void> start() override { return m_capture.start(); }
    void stop() override { m_capture.stop(); }

private:
    Capture m_capture;
};

} // namespace

SystemSessionPlatform::SystemSessionPlatform()
    : m_soundServer(std::make_shared<PulseClient>())
    , m_permissions(m_soundServer)
    , m_call(std::make_unique<PulseCaptureSource<SystemAudioCapture>>(m_soundServer))
    , m_microphone(std::make_unique<PulseCaptureSource<MicCapture>>(m_soundServer)) {}

// Defined here, where CaptureSource is a complete type, which deleting the captures through their
// smart pointers needs.
SystemSessionPlatform::~SystemSessionPlatform() = default;

// The reference stays valid only as long as this platform, which owns the capture.
CaptureSource& SystemSessionPlatform::callCapture() {
    return *m_call;
}

CaptureSource& SystemSessionPlatform::microphone() {
    return *m_microphone;
}

QCoro::Task<bool> SystemSessionPlatform::isGranted(Permissions::Kind kind) {
    return m_permissions.isGranted(kind);
}

QCoro::Task<QList<Permissions::Kind>> SystemSessionPlatform::missing() {
    return m_permissions.missing();
}

QCoro::Task<Permissions::Outcome> SystemSessionPlatform::request(Permissions::Kind kind) {
    return m_permissions.request(kind);
}

bool SystemSessionPlatform::openSettings(Permissions::Kind kind) {
    return Permissions::openSettings(kind);
}

bool SystemSessionPlatform::canOpenSettings(Permissions::Kind kind) const {
    return Permissions::canOpenSettings(kind);
}

bool SystemSessionPlatform::isAnalyzerAvailable() const {
    return SpeechSupport::isAnalyzerAvailable();
}

std::shared_ptr<LiveTranscriber> SystemSessionPlatform::makeAnalyzer(Speaker speaker, const QString& localeId,
                                                                     std::optional<double> silenceToEndTurn) {
    auto transcriber = AnalyzerTranscriber::create(speaker, localeId);
    // Tests whether a value is present, not its size: 0.9 replaces the default, 0.0 would too, and
    // nullopt keeps it.
    if (silenceToEndTurn)
        transcriber->silenceToEndTurn = *silenceToEndTurn;
    return transcriber;
}

std::shared_ptr<LiveTranscriber> SystemSessionPlatform::makeRecognizer(Speaker speaker,
                                                                       const QString& localeId) {
    return StreamTranscriber::create(speaker, localeId);
}

// The count is passed on unchanged, so 2 asks the preload for two; without an installed model the
// call does nothing and reports nothing.
void SystemSessionPlatform::prepareTranscribers(int count) {
    // Every English variant uses the one model; without it the start says what is missing.
    if (SpeechSupport::isModelInstalled())
        PocketSphinxDecoder::preload(SpeechSupport::modelDirectory(), count);
}
