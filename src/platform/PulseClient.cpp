#include "platform/PulseClient.h"

#include "platform/PulseError.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <pulse/pulseaudio.h>
#include <thread>
#include <vector>

namespace {

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop)
        : m_loop(loop) {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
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

// One request and its reply. Requests live as long as their connection: the server may
// still answer one after it has been failed, and its callback then finds it intact.
struct OpBase {
    virtual ~OpBase() = default;
    virtual void fail(std::exception_ptr error) = 0;
};

template <typename T> struct Op : OpBase {
    using Value = T;
    PulseClient::Core* core = nullptr;
    std::shared_ptr<pulse_detail::ReplyState<T>> reply = std::make_shared<pulse_detail::ReplyState<T>>();
    void fail(std::exception_ptr error) override { reply->fail(std::move(error)); }
};

struct SourcesOp : Op<QList<PulseClient::SourceInfo>> {
    QList<PulseClient::SourceInfo> items;
};

} // namespace

struct PulseClient::Core {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool loopStarted = false;
    bool disconnected = false;
    std::atomic<bool> closed{false};

    // Everything below is guarded by the loop's lock.
    std::vector<std::unique_ptr<OpBase>> ops;
    Op<void>* connectOp = nullptr;
    Op<StreamFormat>* recordOp = nullptr;
    DataHandler onData;
    EndHandler onEnd;
    bool recording = false;
    bool endReported = false;
    std::size_t frameBytes = 0;
    int channels = 0;
    std::vector<char> carry;
    std::vector<float> aligned;

    ~Core() {
        // Only ever destroyed outside the loop thread, with the lock free.
        if (loop && loopStarted)
            pa_threaded_mainloop_stop(loop);
        disconnect();
        if (stream)
            pa_stream_unref(stream);
        if (context)
            pa_context_unref(context);
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    template <typename O> O* add(std::unique_ptr<O> op) {
        op->core = this;
        O* raw = op.get();
        ops.push_back(std::move(op));
        return raw;
    }

    bool ready() const { return !closed && context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    QString contextError() const {
        const int code = context ? pa_context_errno(context) : PA_ERR_UNKNOWN;
        return errorText(code == PA_OK ? PA_ERR_UNKNOWN : code);
    }

    void failAll(std::exception_ptr error) {
        for (auto& op : ops)
            op->fail(error);
    }

    // Called last by every callback that reports an end: the handler may close the client.
    void reportEnd(const QString& error) {
        if (closed || !recording || endReported)
            return;
        endReported = true;
        if (onEnd)
            onEnd(error);
    }

    // Forgets every handler and fails what is unanswered; with the lock held, or on the loop
    // thread.
    void silence() {
        closed = true;
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
        }
        if (context)
            pa_context_set_state_callback(context, nullptr, nullptr);
        failAll(std::make_exception_ptr(PulseError(QStringLiteral("Closed."), true)));
    }

    // Leaves the server; with the lock held, or once the loop has stopped. Never from inside a
    // handler: the piece of audio it is reading would block the disconnection.
    void disconnect() {
        if (disconnected)
            return;
        disconnected = true;
        if (stream) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY || state == PA_STREAM_CREATING)
                pa_stream_disconnect(stream);
        }
        if (context)
            pa_context_disconnect(context);
    }

    void deliver(const void* data, std::size_t nbytes) {
        if (!onData || frameBytes == 0)
            return;
        const auto address = reinterpret_cast<std::uintptr_t>(data);
        if (carry.empty() && nbytes % frameBytes == 0 && address % alignof(float) == 0) {
            onData(static_cast<const float*>(data), nbytes / frameBytes);
            return;
        }
        // A piece that does not end on a whole frame keeps its rest for the next one.
        const char* bytes = static_cast<const char*>(data);
        carry.insert(carry.end(), bytes, bytes + nbytes);
        const std::size_t frames = carry.size() / frameBytes;
        if (frames == 0)
            return;
        aligned.resize(frames * std::size_t(channels));
        std::memcpy(aligned.data(), carry.data(), frames * frameBytes);
        carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(frames * frameBytes));
        onData(aligned.data(), frames);
    }

    static void contextState(pa_context* c, void* userdata) {
        auto* core = static_cast<Core*>(userdata);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            if (core->connectOp)
                core->connectOp->reply->complete();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: {
            const QString error = core->contextError();
            core->failAll(pulseFailure(error));
            core->reportEnd(error);
            break;
        }
        default:
            break;
        }
    }

    static void streamState(pa_stream* s, void* userdata) {
        auto* core = static_cast<Core*>(userdata);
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
            core->recording = true;
            if (core->recordOp)
                core->recordOp->reply->complete(format);
            break;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED: {
            const QString error = core->contextError();
            if (core->recordOp)
                core->recordOp->fail(pulseFailure(error));
            core->reportEnd(error);
            break;
        }
        default:
            break;
        }
    }

    static void streamRead(pa_stream* s, std::size_t, void* userdata) {
        auto* core = static_cast<Core*>(userdata);
        while (!core->closed) {
            const void* data = nullptr;
            std::size_t nbytes = 0;
            if (pa_stream_peek(s, &data, &nbytes) < 0 || nbytes == 0)
                return;
            // No data with a length is a hole the server could not fill: skipped.
            if (data)
                core->deliver(data, nbytes);
            // Also when a handler has just closed the client: a piece still held would keep
            // the connection from closing.
            pa_stream_drop(s);
            if (core->closed)
                return;
        }
    }
};

namespace {

// The start of every request on a connection: the request's reply and, when the connection
// can take requests, the request registered under the loop's lock, which stays held until
// this object goes (once the request has been made). When it cannot, the reply has failed
// already and op is null.
template <typename O> class RequestStart {
public:
    using Value = typename O::Value;

    explicit RequestStart(PulseClient::Core* core)
        : m_core(core) {
        auto made = std::make_unique<O>();
        m_reply = made->reply;
        if (!core || !core->loop) {
            m_reply->fail(pulseFailure(errorText(PA_ERR_BADSTATE)));
            return;
        }
        m_lock.emplace(core->loop);
        O* raw = core->add(std::move(made));
        if (!core->ready()) {
            raw->fail(pulseFailure(errorText(PA_ERR_BADSTATE)));
            return;
        }
        op = raw;
    }

    PulseReply<Value> reply() const { return PulseReply<Value>(m_reply); }

    // The reply of the request just made; it fails at once when libpulse could not make it.
    PulseReply<Value> sent(pa_operation* operation) {
        if (!operation)
            op->fail(pulseFailure(m_core->contextError()));
        else
            pa_operation_unref(operation);
        return reply();
    }

    O* op = nullptr;

private:
    PulseClient::Core* m_core;
    std::shared_ptr<pulse_detail::ReplyState<Value>> m_reply;
    std::optional<LoopLock> m_lock;
};

} // namespace

PulseClient::PulseClient(QString applicationName)
    : m_applicationName(std::move(applicationName))
    , m_core(std::make_unique<Core>()) {}

PulseClient::~PulseClient() {
    close();
}

PulseReply<void> PulseClient::connect() {
    auto op = std::make_unique<Op<void>>();
    auto reply = op->reply;
    if (!m_core || m_core->closed) {
        reply->fail(std::make_exception_ptr(PulseError(QStringLiteral("Closed."), true)));
        return PulseReply<void>(reply);
    }
    Core& core = *m_core;
    if (core.loop) {
        reply->fail(pulseFailure(errorText(PA_ERR_EXIST)));
        return PulseReply<void>(reply);
    }
    core.loop = pa_threaded_mainloop_new();
    if (!core.loop) {
        reply->fail(pulseFailure(errorText(PA_ERR_INTERNAL)));
        return PulseReply<void>(reply);
    }
    pa_threaded_mainloop_set_name(core.loop, "kestrova-pulse");
    {
        LoopLock lock(core.loop);
        core.connectOp = core.add(std::move(op));
        core.context =
            pa_context_new(pa_threaded_mainloop_get_api(core.loop), m_applicationName.toUtf8().constData());
        if (!core.context) {
            core.connectOp->fail(pulseFailure(errorText(PA_ERR_INTERNAL)));
            return PulseReply<void>(reply);
        }
        pa_context_set_state_callback(core.context, &Core::contextState, &core);
        // Connecting never starts a server: a machine without one simply has none.
        if (pa_context_connect(core.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            core.connectOp->fail(pulseFailure(core.contextError()));
            return PulseReply<void>(reply);
        }
    }
    if (pa_threaded_mainloop_start(core.loop) < 0) {
        LoopLock lock(core.loop);
        core.connectOp->fail(pulseFailure(errorText(PA_ERR_INTERNAL)));
        return PulseReply<void>(reply);
    }
    core.loopStarted = true;
    return PulseReply<void>(reply);
}

PulseReply<PulseClient::ServerInfo> PulseClient::serverInfo() {
    RequestStart<Op<ServerInfo>> start(m_core.get());
    auto* raw = start.op;
    if (!raw)
        return start.reply();
    return start.sent(pa_context_get_server_info(
        m_core->context,
        [](pa_context* c, const pa_server_info* info, void* userdata) {
            auto* op = static_cast<Op<ServerInfo>*>(userdata);
            if (!info) {
                op->fail(pulseFailure(errorText(pa_context_errno(c))));
                return;
            }
            op->reply->complete(ServerInfo{text(info->default_sink_name), text(info->default_source_name)});
        },
        raw));
}

PulseReply<QList<PulseClient::SourceInfo>> PulseClient::sources() {
    RequestStart<SourcesOp> start(m_core.get());
    auto* raw = start.op;
    if (!raw)
        return start.reply();
    return start.sent(pa_context_get_source_info_list(
        m_core->context,
        [](pa_context* c, const pa_source_info* info, int eol, void* userdata) {
            auto* op = static_cast<SourcesOp*>(userdata);
            if (eol < 0) {
                op->fail(pulseFailure(errorText(pa_context_errno(c))));
                return;
            }
            if (eol > 0) {
                op->reply->complete(op->items);
                return;
            }
            if (!info)
                return;
            SourceInfo source;
            source.name = text(info->name);
            source.description = text(info->description);
            source.driver = text(info->driver);
            source.masterDevice = text(pa_proplist_gets(info->proplist, PA_PROP_DEVICE_MASTER_DEVICE));
            source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
            source.channels = info->sample_spec.channels;
            source.sampleRate = info->sample_spec.rate;
            source.channelMap = info->channel_map;
            op->items.append(source);
        },
        raw));
}

PulseReply<std::optional<PulseClient::SinkInfo>> PulseClient::sinkInfo(const QString& name) {
    using Result = std::optional<SinkInfo>;
    RequestStart<Op<Result>> start(m_core.get());
    auto* raw = start.op;
    if (!raw)
        return start.reply();
    if (name.isEmpty()) {
        raw->reply->complete(std::nullopt);
        return start.reply();
    }
    return start.sent(pa_context_get_sink_info_by_name(
        m_core->context, name.toUtf8().constData(),
        [](pa_context* c, const pa_sink_info* info, int eol, void* userdata) {
            auto* op = static_cast<Op<Result>*>(userdata);
            if (eol < 0) {
                const int code = pa_context_errno(c);
                if (code == PA_ERR_NOENTITY)
                    op->reply->complete(std::nullopt);
                else
                    op->fail(pulseFailure(errorText(code)));
                return;
            }
            if (eol > 0) {
                // Without a sink of that name the end comes first.
                op->reply->complete(std::nullopt);
                return;
            }
            if (info)
                op->reply->complete(
                    SinkInfo{text(info->name), text(info->description), text(info->monitor_source_name)});
        },
        raw));
}

PulseReply<PulseClient::StreamFormat> PulseClient::record(const RecordOptions& options, DataHandler onData,
                                                          EndHandler onEnd) {
    RequestStart<Op<StreamFormat>> start(m_core.get());
    auto* raw = start.op;
    if (!raw)
        return start.reply();
    Core& core = *m_core;
    if (core.stream) {
        raw->fail(pulseFailure(errorText(PA_ERR_BADSTATE)));
        return start.reply();
    }
    pa_sample_spec sampleSpec;
    sampleSpec.format = PA_SAMPLE_FLOAT32NE;
    sampleSpec.rate = options.sampleRate;
    sampleSpec.channels = quint8(qBound(0, options.channels, int(PA_CHANNELS_MAX)));
    if (options.channels <= 0 || options.channels > int(PA_CHANNELS_MAX) ||
        !pa_sample_spec_valid(&sampleSpec)) {
        raw->fail(pulseFailure(errorText(PA_ERR_INVALID)));
        return start.reply();
    }
    pa_channel_map map;
    if (options.channelMap && pa_channel_map_compatible(&*options.channelMap, &sampleSpec))
        map = *options.channelMap;
    else
        pa_channel_map_init_extend(&map, sampleSpec.channels, PA_CHANNEL_MAP_DEFAULT);

    const QByteArray streamName =
        options.streamName.isEmpty() ? QByteArrayLiteral("Recording") : options.streamName.toUtf8();
    core.stream = pa_stream_new(core.context, streamName.constData(), &sampleSpec, &map);
    if (!core.stream) {
        raw->fail(pulseFailure(core.contextError()));
        return start.reply();
    }
    core.recordOp = raw;
    core.onData = std::move(onData);
    core.onEnd = std::move(onEnd);
    core.channels = sampleSpec.channels;
    core.frameBytes = pa_frame_size(&sampleSpec);
    pa_stream_set_state_callback(core.stream, &Core::streamState, &core);
    pa_stream_set_read_callback(core.stream, &Core::streamRead, &core);

    pa_buffer_attr attributes;
    attributes.maxlength = quint32(-1);
    attributes.tlength = quint32(-1);
    attributes.prebuf = quint32(-1);
    attributes.minreq = quint32(-1);
    attributes.fragsize =
        quint32(pa_usec_to_bytes(pa_usec_t(qMax(1, options.fragmentMs)) * PA_USEC_PER_MSEC, &sampleSpec));
    int flags = PA_STREAM_ADJUST_LATENCY;
    if (options.dontMove)
        flags |= PA_STREAM_DONT_MOVE;
    const QByteArray source = options.source.toUtf8();
    if (pa_stream_connect_record(core.stream, source.isEmpty() ? nullptr : source.constData(), &attributes,
                                 pa_stream_flags_t(flags)) < 0)
        raw->fail(pulseFailure(core.contextError()));
    return start.reply();
}

void PulseClient::close() {
    std::unique_ptr<Core> core = std::move(m_core);
    if (!core)
        return;
    core->closed = true;
    if (!core->loop)
        return;
    const bool inLoopThread = core->loopStarted && pa_threaded_mainloop_in_thread(core->loop);
    if (inLoopThread) {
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
