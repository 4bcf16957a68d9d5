#pragma once

#include "platform/PulseReply.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <pulse/channelmap.h>

// One connection to the sound server (PulseAudio, or PipeWire's PulseAudio service) with a
// threaded main loop of its own.
//
// Requests are made from the main thread and answered through PulseReply, which resumes the
// awaiting coroutine on the main thread. The server's callbacks and the recorded audio run
// on the loop thread. Every libpulse call made from outside the loop thread holds the
// loop's lock. A client connects once and records at most one stream; make a new client
// to start again.
class PulseClient {
public:
    struct ServerInfo {
        QString defaultSink;
        QString defaultSource;
    };

    struct SourceInfo {
        QString name;
        QString description;
        QString driver;       // the server module behind it, such as "module-echo-cancel.c"
        QString masterDevice; // what a filter source (echo cancelling, virtual) reads, when it says
        bool isMonitor = false;
        int channels = 0;
        quint32 sampleRate = 0;
        pa_channel_map channelMap{};
    };

    struct SinkInfo {
        QString name;
        QString description;
        QString monitorSource; // empty when the sink has none
    };

    struct RecordOptions {
        QString source; // a source's name
        int channels = 1;
        quint32 sampleRate = 48000;
        // The source's own map records its channels as they are, without remixing.
        std::optional<pa_channel_map> channelMap;
        // Audio arrives in pieces of about this length; the server's default is seconds.
        int fragmentMs = 100;
        QString streamName;
        // Fail when the source goes away instead of following the server to another one.
        bool dontMove = false;
    };

    struct StreamFormat {
        QString source;
        int channels = 0;
        quint32 sampleRate = 0;
        QString description; // "float32le 1ch 48000Hz"
    };

    // Interleaved 32-bit float samples, whole frames only, on the loop thread with the loop's
    // lock held: handlers must return quickly and never wait for the main thread.
    using DataHandler = std::function<void(const float* samples, std::size_t frames)>;
    // The stream failed or ended, or the server went away, after the stream had started: the
    // server's error text, once, on the loop thread. Never after close().
    using EndHandler = std::function<void(const QString& error)>;

    explicit PulseClient(QString applicationName = QStringLiteral("Kestrova"));
    ~PulseClient();
    PulseClient(const PulseClient&) = delete;
    PulseClient& operator=(const PulseClient&) = delete;

    // Fails with the server's text ("Connection refused") when it cannot be reached. Never
    // starts a server of its own.
    PulseReply<void> connect();
    PulseReply<ServerInfo> serverInfo();
    PulseReply<QList<SourceInfo>> sources();
    // No value when there is no sink of that name.
    PulseReply<std::optional<SinkInfo>> sinkInfo(const QString& name);
    // Completes once the stream runs, with the format the server gave it.
    PulseReply<StreamFormat> record(const RecordOptions& options, DataHandler onData, EndHandler onEnd);

    // Ends the stream and the connection. Unanswered requests fail with a cancelled
    // PulseError. From any other thread it returns once the loop thread has ended, so no
    // handler runs afterwards. From inside a handler, the loop is stopped and freed by a
    // helper thread once the handler has returned, and no handler runs after that one.
    void close();

    struct Core;

private:
    QString m_applicationName;
    std::unique_ptr<Core> m_core;
};
