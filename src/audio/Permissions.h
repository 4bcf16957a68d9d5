#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <array>

// The three things a session needs of the machine, probed rather than asked for: Linux
// has no permission prompts for them.
//
// - microphone: the sound server is reachable and has a default input that is a real
//   input, not the monitor of an output;
// - speech: the speech recognition model is installed;
// - screenRecording: the default output has a monitor, which is how the call is heard.
//
// Everything runs on the main thread; the asynchronous probes never block it.
class Permissions {
public:
    enum class Kind { microphone, speech, screenRecording };
    static constexpr std::array<Kind, 3> allCases{Kind::microphone, Kind::speech, Kind::screenRecording};

    Permissions() = delete;

    static QCoro::Task<bool> isGranted(Kind kind);
    static QCoro::Task<bool> hasMicrophone();
    // The speech engine's model (SpeechSupport, where tests point it elsewhere).
    static bool hasSpeechModel();
    static QCoro::Task<bool> canCaptureScreen();

    // Probes again; when the kind is still missing, opens the sound settings where they can
    // help (microphone, screen recording) or logs where the speech model is expected.
    // Returns whether the kind is granted.
    static QCoro::Task<bool> request(Kind kind);
    // The kinds whose probe fails, in the order of allCases.
    static QCoro::Task<QList<Kind>> missing();
    // Opens the desktop's sound settings with the first known tool that is installed, at the
    // kind's page where the tool has one; logs when there is none. Returns whether one started.
    static bool openSettings(Kind kind);
};
