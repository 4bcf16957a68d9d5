#pragma once

#include "audio/LiveTranscriber.h"
#include "audio/Permissions.h"
#include "model/Speaker.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class CaptureSource;

// What the session engine needs of the machine: the two captures it keeps for the life of
// the process, the permission probes and requests, and the transcribers it makes for each
// session. SystemSessionPlatform is the real one; tests give the engine fakes.
//
// Everything is called on the main thread.
class SessionPlatform {
public:
    virtual ~SessionPlatform() = default;

    // The call audio (what the computer plays) and the user's microphone.
    virtual CaptureSource& callCapture() = 0;
    virtual CaptureSource& microphone() = 0;

    // ---- permissions: what the session engine and the windows ask of the machine ----
    // The texts of a refusal come from Permissions::refusalText.

    // Whether the kind is granted now, without asking.
    virtual QCoro::Task<bool> isGranted(Permissions::Kind kind) = 0;
    // The kinds not granted now, in the order of Permissions::allCases, without asking. Cheap
    // enough to poll every second: it opens no connection while the captures' one stands.
    virtual QCoro::Task<QList<Permissions::Kind>> missing() = 0;
    // Asks for the kind, or opens the settings where the user can turn it on; whether it is
    // granted afterwards, and whether a settings tool was opened.
    virtual QCoro::Task<Permissions::Outcome> request(Permissions::Kind kind) = 0;
    // Opens the settings where the user can turn the kind on; whether a settings tool was
    // opened (none for a kind that settings cannot help).
    virtual bool openSettings(Permissions::Kind kind) = 0;
    // Whether openSettings would find a settings tool to open for the kind here.
    virtual bool canOpenSettings(Permissions::Kind kind) const = 0;

    // Whether the continuous on-device analyzer can transcribe here; otherwise the engine
    // falls back to a per-turn recognizer for the call audio only.
    virtual bool isAnalyzerAvailable() const = 0;
    // An analyzer transcriber for the speaker in the locale; silenceToEndTurn (seconds)
    // replaces its default end-of-turn silence when given. Not started.
    virtual std::shared_ptr<LiveTranscriber> makeAnalyzer(Speaker speaker, const QString& localeId,
                                                          std::optional<double> silenceToEndTurn) = 0;
    // A recognizer transcriber for the speaker in the locale; none when no recognizer can
    // be made for it. Not started.
    virtual std::shared_ptr<LiveTranscriber> makeRecognizer(Speaker speaker, const QString& localeId) = 0;
    // A session that needs this many transcribers is likely to start soon (its sound check
    // runs): begin loading what they need, so that the start finds it ready. A hint only;
    // the transcribers load whatever is missing when they start.
    virtual void prepareTranscribers(int count) { Q_UNUSED(count); }
};
