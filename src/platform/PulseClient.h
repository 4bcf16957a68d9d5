#pragma once

#include "platform/PulseReply.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <pulse/channelmap.h>

// A connection to the sound server (PulseAudio, or PipeWire's PulseAudio service) with a
// threaded main loop of its own. The program makes one and shares it: both captures and the
// permission probes use it, so a probe costs no new connection.
//
// The client keeps a copy of the server's devices and defaults, current through the server's
// change events. Each recording reads the source its chooser picks from them, and follows
// when they change: a new default output or input, or a device that goes away, moves the
// recording to the source its chooser picks then. A recording ends only when the server goes
// away, or when its device went away and the chooser finds nothing else.
//
// Requests are made from the main thread and answered through PulseReply, which resumes the
// awaiting coroutine on the main thread. The server's callbacks, the choosers and the
// recorded audio run on the loop thread with the loop's lock held. A lost connection is made
// again by the next connect().
class PulseClient {
public:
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

    // The server's devices and defaults, as the client last heard them.
    struct Devices {
        QString defaultSink;
        QString defaultSource;
        QList<SinkInfo> sinks;
        QList<SourceInfo> sources;

        // Null when there is none of that name.
        const SinkInfo* sink(const QString& name) const;
        const SourceInfo* source(const QString& name) const;
    };

    // Picks the source a recording reads; none when nothing fits. Runs with the loop's lock
    // held, on either thread: it must return quickly and never wait for the main thread.
    using Chooser = std::function<std::optional<SourceInfo>(const Devices&)>;

    struct RecordOptions {
        // 0: the source's own channels, in the source's own map, so nothing is remixed.
        int channels = 0;
        // 0: the source's own rate.
        quint32 sampleRate = 0;
        // Audio arrives in pieces of about this length; the server's default is seconds.
        int fragmentMs = 100;
        QString streamName;
    };

    struct StreamFormat {
        QString source;
        int channels = 0;
        quint32 sampleRate = 0;
        QString description; // "float32le 1ch 48000Hz"
    };

    // Interleaved 32-bit float samples, whole frames only, in the format of the source being
    // read (which changes when the recording follows another source). On the loop thread
    // with the loop's lock held: handlers must return quickly and never wait for the main
    // thread.
    using DataHandler =
        std::function<void(const float* samples, std::size_t frames, const StreamFormat& format)>;
    // The recording ended after it had started: the server went away, or its source went
    // away and the chooser found no other. The server's error text, once, on the loop thread.
    // Never after stopRecording() or close().
    using EndHandler = std::function<void(const QString& error)>;

    using RecordingId = quint64;
    struct Recording {
        RecordingId id = 0;
        // Completes once the recording runs, with the format the server gave it.
        PulseReply<StreamFormat> started;
    };

    explicit PulseClient(QString applicationName = QStringLiteral("Kestrova"));
    ~PulseClient();
    PulseClient(const PulseClient&) = delete;
    PulseClient& operator=(const PulseClient&) = delete;

    // Completes once connected and the devices are known: at once while the connection
    // stands, else after a new connection. Fails with the server's text ("Connection
    // refused") when it cannot be reached. Never starts a server of its own.
    PulseReply<void> connect();
    // Empty until connected.
    Devices devices() const;

    // Starts a recording of the source the chooser picks now; `started` fails when the
    // client is not connected or the chooser finds nothing ("No such entity").
    Recording record(const RecordOptions& options, Chooser chooser, DataHandler onData, EndHandler onEnd);
    // Ends the recording; harmless when it has ended or is unknown. From any thread, also
    // from inside the recording's own handlers: once it returns, no handler of the recording
    // runs any more (one running on the loop thread right now finishes first).
    void stopRecording(RecordingId id);

    // Ends every recording and the connection. Unanswered requests fail with a cancelled
    // PulseError. From any other thread it returns once the loop thread has ended, so no
    // handler runs afterwards. From inside a handler, the loop is stopped and freed by a
    // helper thread once the handler has returned, and no handler runs after that one.
    void close();

    struct Core;

private:
    QString m_applicationName;
    std::unique_ptr<Core> m_core;
};
