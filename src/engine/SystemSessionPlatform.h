#pragma once

#include "engine/SessionPlatform.h"

#include <memory>

class MicCapture;
class SystemAudioCapture;

// The session engine's machine on Linux: the sound server's call-audio monitor and
// microphone (PulseAudio), the permission probes of Permissions, and pocketsphinx through
// AnalyzerTranscriber, or StreamTranscriber where the analyzer is not available.
class SystemSessionPlatform final : public SessionPlatform {
public:
    SystemSessionPlatform();
    ~SystemSessionPlatform() override;

    CaptureSource& callCapture() override;
    CaptureSource& microphone() override;
    QCoro::Task<bool> isGranted(Permissions::Kind kind) override;
    QCoro::Task<bool> request(Permissions::Kind kind) override;
    bool isAnalyzerAvailable() const override;
    std::shared_ptr<LiveTranscriber> makeAnalyzer(Speaker speaker, const QString& localeId,
                                                  std::optional<double> silenceToEndTurn) override;
    std::shared_ptr<LiveTranscriber> makeRecognizer(Speaker speaker, const QString& localeId) override;

private:
    std::unique_ptr<CaptureSource> m_call;
    std::unique_ptr<CaptureSource> m_microphone;
};
