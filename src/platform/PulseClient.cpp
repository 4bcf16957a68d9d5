#include "platform/PulseClient.h"

#include "platform/Log.h"
#include "platform/PulseError.h"

#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <pulse/pulseaudio.h>
#include <thread>
#include <vector>

namespace {

// The loop's lock, unless this is the loop thread, which runs every callback with the lock
// held already.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop)
        : m_loop(pa_threaded_mainloop_in_thread(loop) ? nullptr : loop) {
        if (m_loop)
            pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() {
        if (m_loop)
            pa_threaded_mainloop_unlock(m_loop);
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

QString errorText(int code) {
    return text(pa_strerror(code));
}

std::exception_ptr pulseFailure(const QString& message) {
    return std::make_exception_ptr(PulseError(message));
}

std::exception_ptr closedFailure() {
    return std::make_exception_ptr(PulseError(QStringLiteral("Closed."), true));
}

template <typename T> std::shared_ptr<pulse_detail::ReplyState<T>> failedReply(std::exception_ptr error) {
    auto reply = std::make_shared<pulse_detail::ReplyState<T>>();
    reply->fail(std::move(error));
    return reply;
}

// One recording: the stream it reads now, which a later source replaces, and its handlers.
// Everything here is guarded by the loop's lock.
struct RecordingState {
    PulseClient::RecordingId id = 0;
    PulseClient::Core* core = nullptr;
    PulseClient::RecordOptions options;
    PulseClient::Chooser chooser;
    PulseClient::DataHandler onData;
    PulseClient::EndHandler onEnd;
    std::shared_ptr<pulse_detail::ReplyState<PulseClient::StreamFormat>> started =
        std::make_shared<pulse_detail::ReplyState<PulseClient::StreamFormat>>();

    pa_stream* stream = nullptr;
    QString source;
    PulseClient::StreamFormat format;
    std::size_t frameBytes = 0;
    int channels = 0;
    std::vector<char> carry;
    std::vector<float> aligned;

    bool hasStarted = false;
    bool ended = false;
    bool stopped = false;
    // Inside the stream's read callback: the stream is let go once the callback is done.
    bool reading = false;
    // Its source went away while the connection stands: the first look at the devices
    // made after that (number lostUntil) decides where it goes on, or ends it with this error.
    std::optional<QString> lostSource;
    quint64 lostUntil = 0;

    // Hands a piece of audio on in whole frames; a piece that does not end on a whole frame
    // keeps its rest for the next one.
    void deliver(const void* data, std::size_t nbytes) {
        if (!onData || frameBytes == 0)
            return;
        const auto address = reinterpret_cast<std::uintptr_t>(data);
        if (carry.empty() && nbytes % frameBytes == 0 && address % alignof(float) == 0) {
            onData(static_cast<const float*>(data), nbytes / frameBytes, format);
            return;
        }
        const char* bytes = static_cast<const char*>(data);
        carry.insert(carry.end(), bytes, bytes + nbytes);
        const std::size_t frames = carry.size() / frameBytes;
        if (frames == 0)
            return;
        aligned.resize(frames * std::size_t(channels));
        std::memcpy(aligned.data(), carry.data(), frames * frameBytes);
        carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(frames * frameBytes));
        onData(aligned.data(), frames, format);
    }
};

// A stream let go of while the server was still making it: it can only be ended once the
// server has made it. Its context holds it until then.
void retiredState(pa_stream* stream, void*) {
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        pa_stream_disconnect(stream);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        break;
    default:
        break;
    }
}

// Lets go of a stream and ends it on the server: no callback of its recording runs afterwards.
void releaseStream(pa_stream* stream) {
    if (!stream)
        return;
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_CREATING:
        pa_stream_set_state_callback(stream, &retiredState, nullptr);
        return;
    case PA_STREAM_READY:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        break;
    default:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        break;
    }
    pa_stream_unref(stream);
}

PulseClient::SourceInfo sourceInfo(const pa_source_info& info) {
    PulseClient::SourceInfo source;
    source.name = text(info.name);
    source.description = text(info.description);
    source.driver = text(info.driver);
    source.masterDevice = text(pa_proplist_gets(info.proplist, PA_PROP_DEVICE_MASTER_DEVICE));
    source.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    source.channels = info.sample_spec.channels;
    source.sampleRate = info.sample_spec.rate;
    source.channelMap = info.channel_map;
    return source;
}

} // namespace

const PulseClient::SinkInfo* PulseClient::Devices::sink(const QString& name) const {
    for (const SinkInfo& info : sinks)
        if (!name.isEmpty() && info.name == name)
            return &info;
    return nullptr;
}

const PulseClient::SourceInfo* PulseClient::Devices::source(const QString& name) const {
    for (const SourceInfo& info : sources)
        if (!name.isEmpty() && info.name == name)
            return &info;
    return nullptr;
}

struct PulseClient::Core {
    QString applicationName;
    pa_threaded_mainloop* loop = nullptr;
    bool loopStarted = false;
    std::atomic<bool> closed{false};

    // Everything below is guarded by the loop's lock.
    pa_context* context = nullptr;
    std::vector<std::shared_ptr<pulse_detail::ReplyState<void>>> connectWaiters;
    Devices devices;
    bool loaded = false;
    // The failure last logged, so that a prober that asks every second logs it once.
    QString loggedFailure;

    // A look at the devices: three queries, answered in order. One runs at a time; the
    // looks are numbered as they are made.
    int refreshParts = 0;
    bool refreshAgain = false;
    quint64 refreshesMade = 0;
    quint64 refreshesDone = 0;
    Devices incoming;

    RecordingId lastId = 0;
    std::map<RecordingId, std::shared_ptr<RecordingState>> recordings;

    ~Core() {
        // Only ever destroyed outside the loop thread, with the lock free.
        if (loop && loopStarted)
            pa_threaded_mainloop_stop(loop);
        for (auto& [id, recording] : recordings) {
            releaseStream(recording->stream);
            recording->stream = nullptr;
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    bool ensureLoop() {
        if (loopStarted)
            return true;
        if (!loop) {
            loop = pa_threaded_mainloop_new();
            if (!loop)
                return false;
            pa_threaded_mainloop_set_name(loop, "kestrova-pulse");
        }
        if (pa_threaded_mainloop_start(loop) < 0)
            return false;
        loopStarted = true;
        return true;
    }

    bool isReady() const { return !closed && context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    bool isConnecting() const {
        if (!context)
            return false;
        const pa_context_state_t state = pa_context_get_state(context);
        return state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED;
    }

    QString contextError() const {
        const int code = context ? pa_context_errno(context) : PA_ERR_UNKNOWN;
        return errorText(code == PA_OK ? PA_ERR_UNKNOWN : code);
    }

    std::shared_ptr<RecordingState> find(RecordingId id) const {
        const auto it = recordings.find(id);
        return it == recordings.end() ? nullptr : it->second;
    }

    std::vector<std::shared_ptr<RecordingState>> liveRecordings() const {
        std::vector<std::shared_ptr<RecordingState>> list;
        for (const auto& [id, recording] : recordings)
            if (!recording->stopped && !recording->ended)
                list.push_back(recording);
        return list;
    }

    // ---- the connection ----

    void startConnection() {
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        loaded = false;
        refreshParts = 0;
        refreshAgain = false;
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), applicationName.toUtf8().constData());
        if (!context) {
            connectionFailed(errorText(PA_ERR_INTERNAL));
            return;
        }
        pa_context_set_state_callback(context, &Core::contextState, this);
        pa_context_set_subscribe_callback(context, &Core::serverEvent, this);
        // Connecting never starts a server: a machine without one simply has none.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            connectionFailed(contextError());
    }

    void connectionFailed(const QString& error) {
        if (error != loggedFailure) {
            klog("sound server unavailable: %s", qUtf8Printable(error));
            loggedFailure = error;
        }
        failWaiters(pulseFailure(error));
    }

    void failWaiters(std::exception_ptr error) {
        auto waiters = std::move(connectWaiters);
        connectWaiters.clear();
        for (auto& waiter : waiters)
            waiter->fail(error);
    }

    static void contextState(pa_context* c, void* userdata) {
        auto* core = static_cast<Core*>(userdata);
        if (core->closed || c != core->context)
            return;
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            core->loggedFailure.clear();
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                     PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr))
                pa_operation_unref(op);
            core->refresh();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            core->lost(core->contextError());
            break;
        default:
            break;
        }
    }

    // The connection failed, or never came up.
    void lost(const QString& error) {
        const bool wasLoaded = loaded;
        loaded = false;
        refreshParts = 0;
        refreshAgain = false;
        if (wasLoaded) {
            klog("sound server connection lost: %s", qUtf8Printable(error));
            loggedFailure = error;
        }
        connectionFailed(error);
        for (const auto& recording : liveRecordings()) {
            if (closed)
                return;
            finish(*recording, error);
        }
    }

    // ---- the copy of the devices ----

    static void serverEvent(pa_context*, pa_subscription_event_type_t event, uint32_t, void* userdata) {
        auto* core = static_cast<Core*>(userdata);
        if (core->closed)
            return;
        const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // A device's own changes (volume, idle or running) change nothing a recording reads.
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER || type != PA_SUBSCRIPTION_EVENT_CHANGE)
            core->refresh();
    }

    void refresh() {
        if (!isReady())
            return;
        if (refreshParts > 0) {
            refreshAgain = true;
            return;
        }
        incoming = Devices();
        refreshParts = 3;
        ++refreshesMade;
        pa_operation* ops[] = {
            pa_context_get_server_info(context, &Core::serverListed, this),
            pa_context_get_sink_info_list(context, &Core::sinkListed, this),
            pa_context_get_source_info_list(context, &Core::sourceListed, this),
        };
        for (pa_operation* op : ops) {
            if (op)
                pa_operation_unref(op);
            else
                --refreshParts; // the connection is going; its end is reported there
        }
    }

    static void serverListed(pa_context*, const pa_server_info* info, void* userdata) {
        auto* core = static_cast<Core*>(userdata);
        if (core->closed)
            return;
        if (info) {
            core->incoming.defaultSink = text(info->default_sink_name);
            core->incoming.defaultSource = text(info->default_source_name);
        }
        core->refreshPartDone();
    }

    // One entry of a device list, or (eol) the list's end.
    template <typename Info, typename Add>
    static void listed(void* userdata, const Info* info, int eol, Add add) {
        auto* core = static_cast<Core*>(userdata);
        if (core->closed)
            return;
        if (eol != 0) {
            core->refreshPartDone();
            return;
        }
        if (info)
            add(core->incoming, *info);
    }

    static void sinkListed(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        listed(userdata, info, eol, [](Devices& devices, const pa_sink_info& sink) {
            devices.sinks.append(
                SinkInfo{text(sink.name), text(sink.description), text(sink.monitor_source_name)});
        });
    }

    static void sourceListed(pa_context*, const pa_source_info* info, int eol, void* userdata) {
        listed(userdata, info, eol, [](Devices& devices, const pa_source_info& source) {
            devices.sources.append(sourceInfo(source));
        });
    }

    void refreshPartDone() {
        if (refreshParts <= 0 || --refreshParts > 0)
            return;
        devices = incoming;
        loaded = true;
        refreshesDone = refreshesMade;
        auto waiters = std::move(connectWaiters);
        connectWaiters.clear();
        for (auto& waiter : waiters)
            waiter->complete();
        follow();
        if (refreshAgain && !closed) {
            refreshAgain = false;
            refresh();
        }
    }

    // ---- recordings ----

    // Moves every recording whose chooser now picks another source, and ends those whose
    // source went away when the chooser finds none. A recording whose chooser finds nothing
    // while its source is still there keeps reading it.
    void follow() {
        for (const auto& recording : liveRecordings()) {
            if (closed)
                return;
            if (recording->stopped || recording->ended)
                continue;
            // A look made before its source went may still list it.
            if (recording->lostSource && refreshesDone < recording->lostUntil)
                continue;
            const std::optional<SourceInfo> target = recording->chooser(devices);
            if (!target) {
                if (recording->lostSource)
                    finish(*recording, *recording->lostSource);
                continue;
            }
            if (!recording->lostSource && target->name == recording->source)
                continue;
            if (const std::optional<QString> failure = open(*recording, *target))
                finish(*recording, *failure);
        }
    }

    // Reads the source with a new stream in place of the one the recording had. Its
    // failure's text, else none.
    std::optional<QString> open(RecordingState& recording, const SourceInfo& source) {
        releaseStream(recording.stream);
        recording.stream = nullptr;
        recording.lostSource.reset();

        pa_sample_spec sampleSpec;
        sampleSpec.format = PA_SAMPLE_FLOAT32NE;
        sampleSpec.rate = recording.options.sampleRate > 0 ? recording.options.sampleRate : source.sampleRate;
        const int channels = recording.options.channels > 0 ? recording.options.channels : source.channels;
        sampleSpec.channels = quint8(qBound(0, channels, int(PA_CHANNELS_MAX)));
        if (channels <= 0 || channels > int(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&sampleSpec))
            return errorText(PA_ERR_INVALID);
        pa_channel_map map;
        if (recording.options.channels <= 0 && pa_channel_map_compatible(&source.channelMap, &sampleSpec))
            map = source.channelMap;
        else
            pa_channel_map_init_extend(&map, sampleSpec.channels, PA_CHANNEL_MAP_DEFAULT);

        const QByteArray streamName = recording.options.streamName.isEmpty()
                                          ? QByteArrayLiteral("Recording")
                                          : recording.options.streamName.toUtf8();
        pa_stream* stream = pa_stream_new(context, streamName.constData(), &sampleSpec, &map);
        if (!stream)
            return contextError();
        recording.stream = stream;
        recording.source = source.name;
        recording.channels = sampleSpec.channels;
        recording.frameBytes = pa_frame_size(&sampleSpec);
        recording.carry.clear();
        pa_stream_set_state_callback(stream, &Core::streamState, &recording);
        pa_stream_set_read_callback(stream, &Core::streamRead, &recording);

        pa_buffer_attr attributes;
        attributes.maxlength = quint32(-1);
        attributes.tlength = quint32(-1);
        attributes.prebuf = quint32(-1);
        attributes.minreq = quint32(-1);
        attributes.fragsize = quint32(pa_usec_to_bytes(
            pa_usec_t(qMax(1, recording.options.fragmentMs)) * PA_USEC_PER_MSEC, &sampleSpec));
        // The server would move the recording on its own when the source goes; where it goes
        // is for the chooser to say (a microphone must never stand in for the call).
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        const QByteArray name = source.name.toUtf8();
        if (pa_stream_connect_record(stream, name.constData(), &attributes, flags) < 0) {
            const QString failure = contextError();
            releaseStream(stream);
            recording.stream = nullptr;
            return failure;
        }
        return std::nullopt;
    }

    // Ends the recording with the error: its start fails, or its end is reported. Called last
    // by every callback that ends one: the handler may stop it or close the client. The
    // error is a copy: it may be the recording's own lostSource, which this clears.
    void finish(RecordingState& recording, QString error) {
        if (closed || recording.stopped || recording.ended)
            return;
        recording.ended = true;
        recording.lostSource.reset();
        if (!recording.hasStarted) {
            recording.started->fail(pulseFailure(error));
            return;
        }
        // A copy: the handler may stop the recording.
        if (auto handler = recording.onEnd)
            handler(error);
    }

    void stop(RecordingId id) {
        const std::shared_ptr<RecordingState> recording = find(id);
        if (!recording)
            return;
        recordings.erase(id);
        recording->stopped = true;
        recording->started->fail(closedFailure());
        // Inside its own read callback the piece being read is let go first, there.
        if (recording->reading)
            return;
        releaseStream(recording->stream);
        recording->stream = nullptr;
    }

    // Forgets every handler and fails what is unanswered.
    void silence() {
        closed = true;
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
        }
        for (auto& [id, recording] : recordings) {
            recording->stopped = true;
            recording->started->fail(closedFailure());
            if (recording->stream) {
                pa_stream_set_state_callback(recording->stream, nullptr, nullptr);
                pa_stream_set_read_callback(recording->stream, nullptr, nullptr);
            }
        }
        failWaiters(closedFailure());
    }

    // Leaves the server, with the lock held. Never from inside a handler: the piece of audio
    // it is reading would block the disconnection.
    void disconnect() {
        for (auto& [id, recording] : recordings) {
            releaseStream(recording->stream);
            recording->stream = nullptr;
        }
        if (context)
            pa_context_disconnect(context);
    }

    static void streamState(pa_stream* s, void* userdata) {
        auto& recording = *static_cast<RecordingState*>(userdata);
        Core* core = recording.core;
        if (core->closed || recording.stopped || s != recording.stream)
            return;
        const std::shared_ptr<RecordingState> keep = core->find(recording.id);
        switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY: {
            StreamFormat format;
            const pa_sample_spec* sampleSpec = pa_stream_get_sample_spec(s);
            format.source = text(pa_stream_get_device_name(s));
            format.channels = sampleSpec->channels;
            format.sampleRate = sampleSpec->rate;
            char description[PA_SAMPLE_SPEC_SNPRINT_MAX];
            pa_sample_spec_snprint(description, sizeof description, sampleSpec);
            format.description = text(description);
            recording.format = format;
            if (recording.hasStarted) {
                klog("%s now records %s (%s)", qUtf8Printable(recording.options.streamName),
                     qUtf8Printable(format.source), qUtf8Printable(format.description));
            } else {
                recording.hasStarted = true;
                recording.started->complete(format);
            }
            break;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED: {
            const int code = pa_context_errno(core->context);
            const QString error = core->contextError();
            // Its source went away while the server stays: the devices, looked at again once
            // the server has finished removing it, say where it goes on.
            if (recording.hasStarted && code == PA_ERR_KILLED && core->isReady()) {
                releaseStream(recording.stream);
                recording.stream = nullptr;
                recording.lostSource = error;
                recording.lostUntil = core->refreshesMade + 1;
                core->refresh();
                break;
            }
            core->finish(recording, error);
            break;
        }
        default:
            break;
        }
    }

    static void streamRead(pa_stream* s, std::size_t, void* userdata) {
        auto& recording = *static_cast<RecordingState*>(userdata);
        Core* core = recording.core;
        if (core->closed || recording.stopped || s != recording.stream)
            return;
        const std::shared_ptr<RecordingState> keep = core->find(recording.id);
        recording.reading = true;
        while (!core->closed && !recording.stopped) {
            const void* data = nullptr;
            std::size_t nbytes = 0;
            if (pa_stream_peek(s, &data, &nbytes) < 0 || nbytes == 0)
                break;
            // No data with a length is a hole the server could not fill: skipped.
            if (data)
                recording.deliver(data, nbytes);
            // Also when a handler has just stopped the recording: a piece still held would
            // keep the stream from closing.
            pa_stream_drop(s);
        }
        recording.reading = false;
        // Stopped by its own handler: the stream goes now that nothing of it is held. A
        // closed client lets go of its streams itself.
        if (recording.stopped && !core->closed && recording.stream) {
            releaseStream(recording.stream);
            recording.stream = nullptr;
        }
    }
};

PulseClient::PulseClient(QString applicationName)
    : m_applicationName(std::move(applicationName))
    , m_core(std::make_unique<Core>()) {
    m_core->applicationName = m_applicationName;
}

PulseClient::~PulseClient() {
    close();
}

PulseReply<void> PulseClient::connect() {
    if (!m_core || m_core->closed)
        return PulseReply<void>(failedReply<void>(closedFailure()));
    Core& core = *m_core;
    if (!core.ensureLoop())
        return PulseReply<void>(failedReply<void>(pulseFailure(errorText(PA_ERR_INTERNAL))));
    auto waiter = std::make_shared<pulse_detail::ReplyState<void>>();
    LoopLock lock(core.loop);
    if (core.isReady() && core.loaded) {
        waiter->complete();
        return PulseReply<void>(waiter);
    }
    core.connectWaiters.push_back(waiter);
    if (!core.isConnecting())
        core.startConnection();
    return PulseReply<void>(waiter);
}

PulseClient::Devices PulseClient::devices() const {
    if (!m_core || !m_core->loopStarted)
        return {};
    LoopLock lock(m_core->loop);
    return m_core->loaded ? m_core->devices : Devices();
}

PulseClient::Recording PulseClient::record(const RecordOptions& options, Chooser chooser, DataHandler onData,
                                           EndHandler onEnd) {
    auto recording = std::make_shared<RecordingState>();
    recording->options = options;
    recording->chooser = std::move(chooser);
    recording->onData = std::move(onData);
    recording->onEnd = std::move(onEnd);
    const PulseReply<StreamFormat> started(recording->started);
    if (!m_core || m_core->closed || !m_core->loopStarted) {
        recording->started->fail(pulseFailure(errorText(PA_ERR_BADSTATE)));
        return Recording{0, started};
    }
    Core& core = *m_core;
    LoopLock lock(core.loop);
    recording->core = &core;
    recording->id = ++core.lastId;
    if (!core.isReady() || !core.loaded) {
        recording->started->fail(pulseFailure(errorText(PA_ERR_BADSTATE)));
        return Recording{recording->id, started};
    }
    const std::optional<SourceInfo> source =
        recording->chooser ? recording->chooser(core.devices) : std::nullopt;
    if (!source) {
        recording->started->fail(pulseFailure(errorText(PA_ERR_NOENTITY)));
        return Recording{recording->id, started};
    }
    core.recordings.emplace(recording->id, recording);
    if (const std::optional<QString> failure = core.open(*recording, *source)) {
        core.recordings.erase(recording->id);
        recording->started->fail(pulseFailure(*failure));
    }
    return Recording{recording->id, started};
}

void PulseClient::stopRecording(RecordingId id) {
    if (!m_core || !m_core->loopStarted)
        return;
    LoopLock lock(m_core->loop);
    m_core->stop(id);
}

void PulseClient::close() {
    std::unique_ptr<Core> core = std::move(m_core);
    if (!core)
        return;
    core->closed = true;
    if (!core->loopStarted)
        return;
    if (pa_threaded_mainloop_in_thread(core->loop)) {
        // A handler closes its own client. The loop runs handlers with its lock held already
        // and cannot stop itself: a helper thread waits until this handler has returned, then
        // stops the loop, leaves the server and frees everything.
        core->silence();
        std::thread([core = std::move(core)]() mutable { core.reset(); }).detach();
        return;
    }
    {
        LoopLock lock(core->loop);
        core->silence();
        core->disconnect();
    }
    core.reset();
}
