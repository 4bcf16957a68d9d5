#pragma once

#include "FakeCapture.h"
#include "FakeTranscriber.h"

#include "engine/SessionPlatform.h"
#include "platform/SharedResult.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <memory>
#include <optional>

// The session engine's machine in tests: fake captures, permissions the test grants or
// refuses (a refused request opens the settings, as the real one does), and fake
// transcribers the engine makes and the test then plays.
class FakeSessionPlatform final : public SessionPlatform {
public:
    FakeSessionPlatform();

    CaptureSource& callCapture() override { return call; }
    CaptureSource& microphone() override { return mic; }
    QCoro::Task<bool> isGranted(Permissions::Kind kind) override;
    QCoro::Task<QList<Permissions::Kind>> missing() override;
    QCoro::Task<Permissions::Outcome> request(Permissions::Kind kind) override;
    bool openSettings(Permissions::Kind kind) override;
    bool canOpenSettings(Permissions::Kind kind) const override;
    bool isAnalyzerAvailable() const override { return analyzerAvailable; }
    std::shared_ptr<LiveTranscriber> makeAnalyzer(Speaker speaker, const QString& localeId,
                                                  std::optional<double> silenceToEndTurn) override;
    std::shared_ptr<LiveTranscriber> makeRecognizer(Speaker speaker, const QString& localeId) override;
    void prepareTranscribers(int count) override { transcribersPrepared << count; }

    // ---- set by the test ----
    FakeCapture call;
    FakeCapture mic;
    // Granted now; every kind is granted unless the test says otherwise.
    QMap<Permissions::Kind, bool> granted;
    // What asking gives; a kind not listed stays as it is.
    QMap<Permissions::Kind, bool> grantedOnRequest;
    // Requests wait until the test calls finishRequest().
    bool holdRequests = false;
    // A sound settings tool is installed: a refused request opens it, for the kinds that
    // settings can help.
    bool settingsToolInstalled = true;
    bool analyzerAvailable = true;
    bool recognizerAvailable = true;
    // Thrown by the start of the next transcriber made for the speaker.
    QHash<Speaker, std::exception_ptr> startErrors;

    // ---- seen by the test ----
    QList<Permissions::Kind> probed;
    QList<Permissions::Kind> requested;
    int missingCalls = 0;
    // Every kind whose settings were opened, by a request or directly.
    QList<Permissions::Kind> openedSettings;
    // The counts of every prepareTranscribers call, in order.
    QList<int> transcribersPrepared;
    // Every transcriber made, in order.
    QList<std::shared_ptr<FakeTranscriber>> made;
    // The latest transcriber made for the speaker.
    std::shared_ptr<FakeTranscriber> transcriber(Speaker speaker) const;
    bool isRequestWaiting() const { return m_pendingRequest.has_value(); }
    // Ends the waiting request with its answer.
    void finishRequest();

private:
    std::shared_ptr<FakeTranscriber> make(Speaker speaker, const QString& localeId, bool analyzer);

    std::optional<SharedResult<bool>> m_pendingRequest;
    Permissions::Kind m_pendingKind = Permissions::Kind::microphone;
};
