/*
 * Feeds audio buffers to a decoder on its own thread and hands its hypotheses to the handler
 * there. A request converts audio on the caller's thread and posts begin, decode and end jobs.
 * These jobs share one session, whose current id says which request they may act for. Audio that
 * arrives before the start waits in the request, so begin is posted ahead of it.
 */
#include "platform/PocketSphinxRecognizer.h"

#include "platform/PocketSphinxDecoder.h"
#include "platform/Resampler.h"
#include "platform/SpeechSupport.h"
#include "platform/SpeechText.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {
// See PocketSphinxEngine: partial results are taken at most this often while a backlog of
// audio is queued.
constexpr double partialInterval = 0.3;

RecognitionError recognitionError(const SpeechEngineError& error) {
    return RecognitionError{SpeechEngineError::domain(), error.code(), error.description()};
}
} // namespace

// The state of the jobs on the decoder's thread; touched only there.
struct PocketSphinxRecognizer::Session {
    // Id of the request whose utterance is open, or 0 for none. Ids start at 1, so once this is 0
    // no request's leftover job matches.
    quint64 current = 0;
    SpeechRecognizer::Handler handler;
    QString lastPartial;
    double lastPartialAt = 0.0;
    // Atomic because makeRequest() increments it on the caller's thread, outside the decoder's
    // jobs.
    std::atomic<quint64> nextId{0};

    void failCurrent(const SpeechEngineError& error) {
        // The handler is moved out and the state cleared before the call, so the request gets
        // nothing after its error: its queued jobs no longer match current.
        auto handler = std::move(this->handler);
        current = 0;
        this->handler = nullptr;
        if (handler)
            handler(std::nullopt, recognitionError(error));
    }

    void begin(PocketSphinxDecoder& decoder, quint64 id, SpeechRecognizer::Handler newHandler) {
        // A request that never ended its audio is closed without a result.
        if (decoder.inUtterance())
            decoder.endUtterance();
        // From here the earlier request's queued jobs are skipped: if 2 begins while 1 is open, a
        // later decode for 1 returns at once.
        current = id;
        handler = std::move(newHandler);
        lastPartial.clear();
        lastPartialAt = decoder.audioSeconds();
        // Checked after the handler is stored, so that a model that failed to load is reported to
        // this request.
        if (decoder.failure() || !decoder.startUtterance())
            failCurrent(*decoder.failure());
    }

    void decode(PocketSphinxDecoder& decoder, quint64 id, const std::vector<qint16>& samples) {
        if (id != current)
            return;
        if (!decoder.process(samples.data(), samples.size())) {
            failCurrent(*decoder.failure());
            return;
        }
        const double now = decoder.audioSeconds();
        // With jobs waiting and the last partial at 2.0 s of audio, one at 2.2 s is skipped and
        // one at 2.4 s is taken. With an empty queue every job looks at the hypothesis.
        if (decoder.pendingJobs() > 0 && now - lastPartialAt < partialInterval)
            return;
        lastPartialAt = now;
        const QString text = decoder.hypothesis();
        // lastPartial starts empty, so silence at the beginning reports nothing.
        if (text == lastPartial)
            return;
        lastPartial = text;
        if (handler)
            handler(RecognitionResult{text, false}, std::nullopt);
    }

    void end(PocketSphinxDecoder& decoder, quint64 id) {
        if (id != current)
            return;
        if (!decoder.endUtterance()) {
            failCurrent(decoder.failure() ? *decoder.failure()
                                          : SpeechEngineError(SpeechEngineError::Kind::decodingFailed));
            return;
        }
        // Read after the utterance has ended. The final result is delivered even when its text is
        // empty; partials skip the sentence casing.
        const QString text = sentenceFromEngineText(decoder.hypothesis());
        auto handler = std::move(this->handler);
        current = 0;
        this->handler = nullptr;
        if (handler)
            handler(RecognitionResult{text, true}, std::nullopt);
    }
};

// The mutex guards the flags, the resampler and the waiting audio, and is held while posting, so
// jobs enter the queue in the order of the calls.
class PocketSphinxRecognizer::Request final : public RecognitionRequest {
public:
    Request(quint64 id, std::shared_ptr<Session> session, std::shared_ptr<PocketSphinxDecoder> decoder)
        : m_id(id)
        , m_session(std::move(session))
        , m_decoder(std::move(decoder)) {}

    void setRequiresOnDeviceRecognition(bool onDevice) override {
        std::lock_guard lock(m_mutex);
        m_onDevice = onDevice;
    }
    bool requiresOnDeviceRecognition() const override {
        std::lock_guard lock(m_mutex);
        return m_onDevice;
    }

    void append(const AudioBuffer& buffer) override {
        if (!buffer.hasFloatData() || buffer.frameLength == 0)
            return;
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        // Kept between buffers and rebuilt only when the input rate changes: 48000, 48000, 44100
        // Hz builds two.
        if (!m_resampler || m_resampler->inputRate() != buffer.sampleRate)
            m_resampler = std::make_unique<Resampler>(buffer.sampleRate, SpeechSupport::engineSampleRate);
        const auto& samples = buffer.channels.front();
        // Only the first channel is used, and never beyond the samples it holds: frameLength 480
        // with 400 samples converts 400.
        const std::size_t count = std::min<std::size_t>(buffer.frameLength, samples.size());
        std::vector<qint16> converted = m_resampler->process(samples.data(), count);
        if (converted.empty())
            return;
        if (m_started)
            postAudio(std::move(converted));
        else
            m_pending.push_back(std::move(converted));
    }

    void endAudio() override {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        // Later buffers are dropped, so no audio follows the end job. Before the start this is
        // only noted, and start() posts the end.
        m_ended = true;
        if (m_started)
            postEnd();
    }

    void start(SpeechRecognizer::Handler handler) {
        std::lock_guard lock(m_mutex);
        if (m_started)
            return;
        m_started = true;
        m_decoder->post([session = m_session, id = m_id,
                         handler = std::move(handler)](PocketSphinxDecoder& decoder) mutable {
            session->begin(decoder, id, std::move(handler));
        });
        // Two buffers and endAudio() before the start give begin, decode, decode, end. The lock
        // keeps a concurrent append() from getting in between.
        for (auto& samples : m_pending)
            postAudio(std::move(samples));
        m_pending.clear();
        if (m_ended)
            postEnd();
    }

private:
    // Call with m_mutex held. The job owns the samples and shares the session, so it can outlive
    // the request.
    void postAudio(std::vector<qint16> samples) {
        m_decoder->post([session = m_session, id = m_id, samples = std::move(samples)](
                            PocketSphinxDecoder& decoder) { session->decode(decoder, id, samples); });
    }
    void postEnd() {
        m_decoder->post(
            [session = m_session, id = m_id](PocketSphinxDecoder& decoder) { session->end(decoder, id); });
    }

    const quint64 m_id;
    const std::shared_ptr<Session> m_session;
    const std::shared_ptr<PocketSphinxDecoder> m_decoder;
    mutable std::mutex m_mutex;
    bool m_onDevice = true;
    bool m_started = false;
    bool m_ended = false;
    std::unique_ptr<Resampler> m_resampler;
    std::vector<std::vector<qint16>> m_pending;
};

class PocketSphinxRecognizer::Task final : public RecognitionTask {
public:
    explicit Task(std::shared_ptr<Request> request)
        : m_request(std::move(request)) {}
    // Returns at once; the final result follows from the decoder's thread when the queued audio is
    // done.
    void finish() override { m_request->endAudio(); }

private:
    std::shared_ptr<Request> m_request;
};

std::unique_ptr<PocketSphinxRecognizer> PocketSphinxRecognizer::make(const QString& localeId) {
    // A locale without a model of its own gets the default recognizer, US English.
    Q_UNUSED(localeId);
    if (!SpeechSupport::isModelInstalled())
        return nullptr;
    return std::make_unique<PocketSphinxRecognizer>(SpeechSupport::modelDirectory());
}

PocketSphinxRecognizer::PocketSphinxRecognizer(const QString& modelDirectory)
    : m_session(std::make_shared<Session>())
    , m_decoder(PocketSphinxDecoder::launch(modelDirectory, {})) {}

PocketSphinxRecognizer::~PocketSphinxRecognizer() {
    // Requests and tasks may still hold the decoder, so releasing m_decoder alone need not end it.
    m_decoder->shutdown();
}

std::shared_ptr<RecognitionRequest> PocketSphinxRecognizer::makeRequest() {
    return std::make_shared<Request>(++m_session->nextId, m_session, m_decoder);
}

std::shared_ptr<RecognitionTask>
PocketSphinxRecognizer::recognitionTask(const std::shared_ptr<RecognitionRequest>& request, Handler handler) {
    auto own = std::dynamic_pointer_cast<Request>(request);
    if (!own)
        return nullptr;
    own->start(std::move(handler));
    return std::make_shared<Task>(std::move(own));
}
