#include "audio/Permissions.h"

#include "audio/MicCapture.h"
#include "model/Error.h"
#include "platform/Log.h"
#include "platform/PulseClient.h"
#include "platform/SpeechSupport.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

struct ServerState {
    bool microphone = false;
    bool monitor = false;
};

QCoro::Task<ServerState> probeServer() {
    ServerState state;
    PulseClient client;
    try {
        co_await client.connect();
        const PulseClient::ServerInfo server = co_await client.serverInfo();
        const QList<PulseClient::SourceInfo> sources = co_await client.sources();
        state.microphone = MicCapture::chooseSource(sources, server.defaultSource).source.has_value();
        if (!server.defaultSink.isEmpty()) {
            const std::optional<PulseClient::SinkInfo> sink = co_await client.sinkInfo(server.defaultSink);
            state.monitor = sink && !sink->monitorSource.isEmpty();
        }
    } catch (const std::exception& e) {
        klog("sound server unavailable: %s", qUtf8Printable(describe(e)));
    }
    co_return state;
}

struct SettingsTool {
    const char* desktop; // XDG_CURRENT_DESKTOP entry it belongs to; nullptr: any desktop
    const char* program;
    QStringList arguments;
    bool pavucontrolTabs = false;
};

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
    const ServerState state = co_await probeServer();
    co_return state.microphone;
}

QCoro::Task<bool> Permissions::canCaptureScreen() {
    const ServerState state = co_await probeServer();
    co_return state.monitor;
}

bool Permissions::hasSpeechModel() {
    return SpeechSupport::isModelInstalled();
}

QCoro::Task<bool> Permissions::request(Kind kind) {
    const bool granted = co_await isGranted(kind);
    if (!granted) {
        if (kind == Kind::speech)
            klog("speech recognition model not found in %s (package pocketsphinx-en-us)",
                 qUtf8Printable(SpeechSupport::modelDirectory()));
        else
            openSettings(kind);
    }
    co_return granted;
}

QCoro::Task<QList<Permissions::Kind>> Permissions::missing() {
    // One look at the server serves both of its kinds.
    const ServerState state = co_await probeServer();
    QList<Kind> kinds;
    for (Kind kind : allCases) {
        const bool granted = kind == Kind::microphone ? state.microphone
                             : kind == Kind::speech   ? hasSpeechModel()
                                                      : state.monitor;
        if (!granted)
            kinds.append(kind);
    }
    co_return kinds;
}

bool Permissions::openSettings(Kind kind) {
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
    QStringList tried;
    // The desktop's own settings first, then the stand-alone mixers.
    for (bool own : {true, false}) {
        for (const SettingsTool& tool : settingsTools()) {
            if (own != (tool.desktop != nullptr) || !belongs(tool))
                continue;
            const QString name = QString::fromLatin1(tool.program);
            tried << name;
            const QString path = QStandardPaths::findExecutable(name);
            if (path.isEmpty())
                continue;
            QStringList arguments = tool.arguments;
            if (tool.pavucontrolTabs && kind == Kind::microphone)
                arguments << QStringLiteral("--tab=4"); // input devices
            else if (tool.pavucontrolTabs && kind == Kind::screenRecording)
                arguments << QStringLiteral("--tab=3"); // output devices
            if (QProcess::startDetached(path, arguments)) {
                klog("opened sound settings with %s", qUtf8Printable(name));
                return true;
            }
            klog("could not start %s", qUtf8Printable(path));
        }
    }
    klog("no sound settings tool installed (looked for %s)",
         qUtf8Printable(tried.join(QStringLiteral(", "))));
    return false;
}
