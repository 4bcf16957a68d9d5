#pragma once

#include "engine/SessionPlatform.h"

#include <memory>

class PulseClient;

// The session engine's machine on Linux: the sound server's call-audio monitor and
// microphone (PulseAudio) and the permission probes of Permissions, all on one connection
// to the sound server, and pocketsphinx through AnalyzerTranscriber, or StreamTranscriber
// where the analyzer is not available.
class SystemSessionPlatform final : public SessionPlatform {
public:
    SystemSessionPlatform();
    ~SystemSessionPlatform() override;

    CaptureSource& callCapture() override;
    CaptureSource& microphone() override;
    QCoro::Task<bool> isGranted(Permissions::Kind kind) override;
    QCoro::Task<QList<Permissions::Kind>> missing() override;
    QCoro::Task<Permissions::Outcome> request(Permissions::Kind kind) override;
    bool openSettings(Permissions::Kind kind) override;
    bool canOpenSettings(Permissions::Kind kind) const override;
    bool isAnalyzerAvailable() const override;
    std::shared_ptr<LiveTranscriber> makeAnalyzer(Speaker speaker, const QString& localeId,
                                                  std::optional<double> silenceToEndTurn) override;
    std::shared_ptr<LiveTranscriber> makeRecognizer(Speaker speaker, const QString& localeId) override;
    // Loads the speech decoders ahead (PocketSphinxDecoder::preload).
    void prepareTranscribers(int count) override;

private:
    // The one connection to the sound server: both captures and every probe use it.
    std::shared_ptr<PulseClient> m_soundServer;
    Permissions m_permissions;
    std::unique_ptr<CaptureSource> m_call;
    std::unique_ptr<CaptureSource> m_microphone;
};
