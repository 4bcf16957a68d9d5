#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <array>
#include <memory>

class PulseClient;

// The three things a session needs of the machine, probed rather than asked for: Linux
// has no permission prompts for them.
//
// - microphone: the sound server is reachable and has a default input that is a real
//   input, not the monitor of an output;
// - speech: the speech recognition model is installed;
// - screenRecording: the default output has a monitor, which is how the call is heard.
//
// The sound server is probed on the connection given, which the program shares with its
// captures: a probe opens no connection of its own while that one stands, and reads the
// devices the connection already knows. Everything runs on the main thread; the
// asynchronous probes never block it.
class Permissions {
public:
    enum class Kind { microphone, speech, screenRecording };
    static constexpr std::array<Kind, 3> allCases{Kind::microphone, Kind::speech, Kind::screenRecording};

    // What asking for a kind came to.
    struct Outcome {
        bool granted = false;
        // A sound settings tool was opened for the user to set it right there.
        bool settingsOpened = false;
    };

    // The distribution package that holds the speech recognition model.
    static constexpr const char* speechModelPackage = "pocketsphinx-en-us";

    explicit Permissions(std::shared_ptr<PulseClient> soundServer);

    QCoro::Task<bool> isGranted(Kind kind);
    QCoro::Task<bool> hasMicrophone();
    QCoro::Task<bool> canCaptureScreen();
    // The speech engine's model (SpeechSupport, where tests point it elsewhere).
    static bool hasSpeechModel();

    // Probes again; when the kind is still missing, opens the sound settings where they can
    // help (microphone, screen recording) or logs where the speech model is expected.
    QCoro::Task<Outcome> request(Kind kind);
    // The kinds whose probe fails, in the order of allCases.
    QCoro::Task<QList<Kind>> missing();

    // Whether sound settings can set the kind right: not the speech model, which is a
    // package to install.
    static bool hasSettings(Kind kind);
    // Whether openSettings has a tool to open for the kind here: sound settings can set it
    // right and a known settings tool of this desktop (or a stand-alone mixer) is installed.
    static bool canOpenSettings(Kind kind);
    // Opens the desktop's sound settings with the first known tool that is installed, at the
    // kind's page where the tool has one; logs when there is none. Opens nothing for a kind
    // without settings. Returns whether a tool started.
    static bool openSettings(Kind kind);

    // What the user reads when the kind is missing at a start: what is wrong on this
    // computer and what to do about it. settingsOpened: whether asking opened a sound
    // settings tool.
    static QString refusalText(Kind kind, bool settingsOpened);

private:
    std::shared_ptr<PulseClient> m_soundServer;
};
