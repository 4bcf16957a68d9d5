/*
 * Answers whether the microphone, the speech model and the call's sound are available, and helps
 * the user when one is not. Both audio kinds come from one probe, which runs the captures' source
 * choosers on the server's device list; the model is looked up through SpeechSupport. request()
 * probes first and, on a miss of an audio kind, walks the installed settings tools until one
 * starts. No result is kept here, so each query looks again.
 */
#include "audio/Permissions.h"

#include "audio/MicCapture.h"
#include "audio/SystemAudioCapture.h"
#include "platform/Log.h"
#include "platform/PulseClient.h"
#include "platform/SpeechSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

struct ServerState {
    bool microphone = false;
    bool monitor = false;
};

// Reads the devices the connection knows; connects first when it does not stand (the
// connection logs why it cannot).
QCoro::Task<ServerState> probeServer(std::shared_ptr<PulseClient> client) {
    // Both flags start false, so a connect that throws leaves both kinds missing and the error
    // goes no further. The pointer is taken by value, which keeps the client alive while the
    // coroutine waits.
    ServerState state;
    try {
        co_await client->connect();
        const PulseClient::Devices devices = client->devices();
        // Only whether a source was chosen counts: a microphone without echo cancelling is still a
        // microphone.
        state.microphone =
            MicCapture::chooseSource(devices.sources, devices.defaultSource).source.has_value();
        state.monitor = SystemAudioCapture::chooseSource(devices).has_value();
    } catch (const std::exception&) {
        // Unreachable: nothing of it is granted.
    }
    co_return state;
}

// One program that can show sound settings. pavucontrolTabs marks a program that takes the --tab
// option added in openSettings(), so a row for a program without it must leave the flag false.
struct SettingsTool {
    const char* desktop; // XDG_CURRENT_DESKTOP entry it belongs to; nullptr: any desktop
    const char* program;
    QStringList arguments;
    bool pavucontrolTabs = false;
};

// The order of rows is the order of preference: on KDE, systemsettings is tried before
// systemsettings5.
const QList<SettingsTool>& settingsTools() {
    static const QList<SettingsTool> tools{
        {"GNOME", "gnome-control-center", {QStringLiteral("sound")}},
        {"Unity", "gnome-control-center", {QStringLiteral("sound")}},
        {"KDE", "systemsettings", {QStringLiteral("kcm_pulseaudio")}},
        {"KDE", "systemsettings5", {QStringLiteral("kcm_pulseaudio")}},
        {"X-Cinnamon", "cinnamon-settings", {QStringLiteral("sound")}},
        {"MATE", "mate-volume-control", {}},
        {nullptr, "pavucontrol", {}, true},
        {nullptr, "pavucontrol-qt", {}},
        {nullptr, "pwvucontrol", {}},
    };
    return tools;
}

} // namespace

Permissions::Permissions(std::shared_ptr<PulseClient> soundServer)
    : m_soundServer(std::move(soundServer)) {}

QCoro::Task<bool> Permissions::isGranted(Kind kind) {
    switch (kind) {
    case Kind::microphone:
        co_return co_await hasMicrophone();
    case Kind::speech:
        co_return hasSpeechModel();
    case Kind::screenRecording:
        co_return co_await canCaptureScreen();
    }
    co_return false;
}

QCoro::Task<bool> Permissions::hasMicrophone() {
    const ServerState state = co_await probeServer(m_soundServer);
    co_return state.microphone;
}

QCoro::Task<bool> Permissions::canCaptureScreen() {
    const ServerState state = co_await probeServer(m_soundServer);
    co_return state.monitor;
}

bool Permissions::hasSpeechModel() {
    return SpeechSupport::isModelInstalled();
}

// A settings tool is started but not waited for, so granted stays false even when one opened; the
// caller has to ask again once the user has changed something.
QCoro::Task<Permissions::Outcome> Permissions::request(Kind kind) {
    Outcome outcome;
    outcome.granted = co_await isGranted(kind);
    if (!outcome.granted) {
        if (kind == Kind::speech)
            klog("speech recognition model not found in %s (package %s)",
                 qUtf8Printable(SpeechSupport::modelDirectory()), speechModelPackage);
        else
            outcome.settingsOpened = openSettings(kind);
    }
    co_return outcome;
}

QCoro::Task<QList<Permissions::Kind>> Permissions::missing() {
    // One look at the server serves both of its kinds.
    const ServerState state = co_await probeServer(m_soundServer);
    QList<Kind> kinds;
    for (Kind kind : allCases) {
        // The last branch stands for screenRecording, so a kind added to allCases needs a branch
        // of its own, or it would report the monitor's state.
        const bool granted = kind == Kind::microphone ? state.microphone
                             : kind == Kind::speech   ? hasSpeechModel()
                                                      : state.monitor;
        if (!granted)
            kinds.append(kind);
    }
    co_return kinds;
}

bool Permissions::hasSettings(Kind kind) {
    return kind != Kind::speech;
}

// settingsOpened only changes where the text sends the user. The speech text ignores it, since
// request() opens no settings for that kind.
QString Permissions::refusalText(Kind kind, bool settingsOpened) {
    switch (kind) {
    case Kind::microphone:
        return QStringLiteral("Kestrova can't find a microphone. Connect one and choose it as the input") +
               (settingsOpened ? QStringLiteral(" (opened in sound settings)")
                               : QStringLiteral(" in your sound settings")) +
               QStringLiteral(", then try again.");
    case Kind::speech:
        // The package name with non-breaking hyphens: a line never ends at "pocketsphinx-".
        return QStringLiteral("Speech recognition needs its English model, which isn't installed. Install "
                              "the %1 package, then try again.")
            .arg(QString::fromLatin1(speechModelPackage).replace(QLatin1Char('-'), QChar(0x2011)));
    // Leaves the switch for the text below, which a value outside the enum would get too.
    case Kind::screenRecording:
        break;
    }
    return QStringLiteral("Kestrova can't hear the call: the default sound output has no monitor source to "
                          "listen to. Choose another output") +
           (settingsOpened ? QStringLiteral(" (opened in sound settings)")
                           : QStringLiteral(" in your sound settings")) +
           QStringLiteral(", then try again.");
}

namespace {
// The installed settings tools that may help, best first: the desktop's own settings, then
// the stand-alone mixers. Each with the path found; tried lists every name looked for.
QList<std::pair<SettingsTool, QString>> installedSettingsTools(QStringList* tried = nullptr) {
    // The variable may name several desktops: "ubuntu:GNOME" gives two entries, and the second
    // matches the gnome-control-center row. Unset or empty, it gives none, and only the
    // stand-alone mixers remain.
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    auto belongs = [&](const SettingsTool& tool) {
        if (!tool.desktop)
            return true;
        for (const QString& desktop : desktops)
            if (desktop.compare(QLatin1String(tool.desktop), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QList<std::pair<SettingsTool, QString>> found;
    // The first pass takes the rows tied to a desktop, the second those without one, so the result
    // keeps that order even if rows are added to the table out of order.
    for (bool own : {true, false}) {
        for (const SettingsTool& tool : settingsTools()) {
            if (own != (tool.desktop != nullptr) || !belongs(tool))
                continue;
            const QString name = QString::fromLatin1(tool.program);
            // Noted before the search, so the list also holds programs that are not installed.
            if (tried)
                *tried << name;
            const QString path = QStandardPaths::findExecutable(name);
            if (!path.isEmpty())
                found.append({tool, path});
        }
    }
    return found;
}
} // namespace

// Searches for the programs at each call. Finding one does not prove that it will start, so
// openSettings() can still return false after this said true.
bool Permissions::canOpenSettings(Kind kind) {
    return hasSettings(kind) && !installedSettingsTools().isEmpty();
}

bool Permissions::openSettings(Kind kind) {
    if (!hasSettings(kind)) {
        klog("no settings to open for the speech model (package %s)", speechModelPackage);
        return false;
    }
    QStringList tried;
    // A tool that is installed but does not start is logged and the next one is tried, so a broken
    // desktop tool still leaves the mixers as a fallback.
    for (const auto& [tool, path] : installedSettingsTools(&tried)) {
        QStringList arguments = tool.arguments;
        if (tool.pavucontrolTabs && kind == Kind::microphone)
            arguments << QStringLiteral("--tab=4"); // input devices
        else if (tool.pavucontrolTabs && kind == Kind::screenRecording)
            arguments << QStringLiteral("--tab=3"); // output devices
        if (QProcess::startDetached(path, arguments)) {
            klog("opened sound settings with %s", qUtf8Printable(QFileInfo(path).fileName()));
            return true;
        }
        klog("could not start %s", qUtf8Printable(path));
    }
    klog("no sound settings tool installed (looked for %s)",
         qUtf8Printable(tried.join(QStringLiteral(", "))));
    return false;
}
