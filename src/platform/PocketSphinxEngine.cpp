#include "platform/PocketSphinxEngine.h"

#include "platform/PocketSphinxDecoder.h"
#include "platform/SpeechSupport.h"
#include "platform/SpeechText.h"

#include <QFuture>
#include <QPromise>
#include <chrono>
#include <deque>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <thread>

namespace {
// Volatile results cost a search back-trace: take one per this much new audio while a
// backlog is queued, and after the last queued block otherwise.
constexpr double partialInterval = 0.3;
// The voice detector's resolution: 64 ms of 16 kHz audio.
constexpr std::size_t voiceSlice = 1024;
// The search keeps tables for every frame of speech in an utterance, sized by the longest
// utterance so far and never given back: an utterance the voice detector does not end
// (speech over a noisy line, music, voices talking over each other) left the program 100 MB
// larger for the rest of the session after a minute of it. So after this much speech an
// utterance ends at the next quiet slice (a gap between words, as a rule), and after the
// longest it ends where it is. Pauses end almost every utterance of plain speech well before.
constexpr double utteranceToCut = 10.0;
constexpr double longestUtterance = 15.0;
// A slice this much quieter than the utterance's average speech is taken as a gap.
constexpr double quietShare = 0.25;

double meanSquare(const qint16* samples, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return count > 0 ? sum / double(count) : 0.0;
}
} // namespace

// What the jobs on the decoder's thread share; touched only there, except the handlers,
// which are set before the thread starts.
struct PocketSphinxEngine::Session {
    SpeechEngine::ResultHandler onResult;
    SpeechEngine::FailureHandler onFailure;

    // The audio written and not decoded yet, oldest first; shared with the writer's thread.
    struct Block {
        quint64 number = 0;
        std::vector<qint16> samples;
        // Samples dropped right before this block: the utterance before them ends first, and
        // the timeline of results counts them, so that it stays the timeline of the audio
        // written.
        std::size_t skippedBefore = 0;
    };
    std::mutex queueMutex;
    std::deque<Block> queued;
    std::size_t queuedSamples = 0;
    quint64 written = 0;
    std::size_t skippedSamples = 0;
    // Set once the engine is destroyed: no handler is called after that. Recursive, because
    // a handler may destroy the engine.
    std::recursive_mutex handlerMutex;
    bool closed = false;
    // Benchmarks of a slow machine: the most seconds of audio decoded per second; 0: no limit.
    double pace = 0.0;
    bool failed = false;
    bool inputEnded = false;
    bool heardSpeech = false;
    QString lastVolatile;
    double lastVolatileAt = 0.0;
    // Seconds of speech the current utterance holds, and their summed slice energies.
    double speechSeconds = 0.0;
    double speechEnergy = 0.0;

    void fail(const SpeechEngineError& error) {
        if (failed)
            return;
        failed = true;
        std::lock_guard lock(handlerMutex);
        if (!closed && onFailure)
            onFailure(error);
    }

    void report(QString text, bool isFinal, double endTime) {
        std::lock_guard lock(handlerMutex);
        if (!closed && onResult)
            onResult(SpeechResult{std::move(text), isFinal, endTime});
    }

    void complete(const SpeechEngine::Completion& done) {
        std::lock_guard lock(handlerMutex);
        if (!closed && done)
            done();
    }

    // Queues a block; beyond the backlog's bound the oldest audio goes.
    void enqueue(std::vector<qint16> samples, quint64& number) {
        std::lock_guard lock(queueMutex);
        number = ++written;
        queuedSamples += samples.size();
        queued.push_back(Block{number, std::move(samples), 0});
        const auto bound = std::size_t(maxBacklog * SpeechSupport::engineSampleRate);
        while (queuedSamples > bound && queued.size() > 1) {
            const Block dropped = std::move(queued.front());
            queued.pop_front();
            queuedSamples -= dropped.samples.size();
            skippedSamples += dropped.samples.size();
            queued.front().skippedBefore += dropped.skippedBefore + dropped.samples.size();
        }
    }

    // The oldest queued block, when it was written no later than block `upTo`.
    std::optional<Block> takeQueued(quint64 upTo) {
        std::lock_guard lock(queueMutex);
        if (queued.empty() || queued.front().number > upTo)
            return std::nullopt;
        Block block = std::move(queued.front());
        queued.pop_front();
        queuedSamples -= block.samples.size();
        return block;
    }

    // Decodes every queued block written up to block `upTo`.
    void decodeQueued(PocketSphinxDecoder& decoder, quint64 upTo) {
        while (std::optional<Block> block = takeQueued(upTo)) {
            if (block->skippedBefore > 0 && !failed && !inputEnded) {
                endUtterance(decoder);
                decoder.skipAudio(block->skippedBefore);
            }
            const auto began = std::chrono::steady_clock::now();
            decode(decoder, block->samples);
            if (pace > 0.0)
                std::this_thread::sleep_until(
                    began + std::chrono::duration<double>(double(block->samples.size()) /
                                                          SpeechSupport::engineSampleRate / pace));
        }
    }

    // Ends the current utterance and reports its final text, when it held speech.
    void endUtterance(PocketSphinxDecoder& decoder) {
        if (!decoder.inUtterance())
            return;
        const bool hadVolatile = !lastVolatile.isEmpty();
        heardSpeech = false;
        lastVolatile.clear();
        speechSeconds = 0.0;
        speechEnergy = 0.0;
        if (!decoder.endUtterance()) {
            fail(*decoder.failure());
            return;
        }
        const QString text = decoder.hypothesis();
        // A final result with no words still replaces a volatile text shown before it.
        if (!text.isEmpty() || hadVolatile)
            report(sentenceFromEngineText(text), true, decoder.audioSeconds());
    }

    void decode(PocketSphinxDecoder& decoder, const std::vector<qint16>& samples) {
        // The voice detector is read after each slice, so that a long block still ends its
        // utterances where the speaker stopped.
        for (std::size_t at = 0; at < samples.size(); at += voiceSlice) {
            if (failed || inputEnded)
                return;
            const std::size_t count = std::min(voiceSlice, samples.size() - at);
            decodeSlice(decoder, samples.data() + at, count, at + count >= samples.size());
        }
    }

    // Counts a slice of speech; true when the utterance has grown long enough to end here.
    bool endsLongUtterance(const qint16* samples, std::size_t count) {
        const double energy = meanSquare(samples, count);
        const double seconds = double(count) / SpeechSupport::engineSampleRate;
        const bool quiet = speechSeconds > 0.0 && energy < quietShare * speechEnergy / speechSeconds;
        speechSeconds += seconds;
        speechEnergy += energy * seconds;
        return speechSeconds >= longestUtterance || (speechSeconds >= utteranceToCut && quiet);
    }

    void decodeSlice(PocketSphinxDecoder& decoder, const qint16* samples, std::size_t count,
                     bool lastOfBlock) {
        if (decoder.failure()) {
            fail(*decoder.failure());
            return;
        }
        if (!decoder.startUtterance() || !decoder.process(samples, count)) {
            fail(*decoder.failure());
            return;
        }
        const bool speaking = decoder.inSpeech();
        if (speaking && !heardSpeech) {
            heardSpeech = true;
            lastVolatileAt = decoder.audioSeconds();
        }
        if (speaking && endsLongUtterance(samples, count)) {
            endUtterance(decoder);
            return;
        }
        if (heardSpeech && !speaking) {
            // A burst of noise that gave no words does not end the utterance: ending it would
            // fold the noise into the decoder's running normalisation and garble the speech
            // that follows (seen with faint dither noise after silence).
            if (lastVolatile.isEmpty() && decoder.hypothesis().isEmpty()) {
                heardSpeech = false;
                return;
            }
            endUtterance(decoder);
            return;
        }
        if (!heardSpeech)
            return;
        const double now = decoder.audioSeconds();
        if ((!lastOfBlock || decoder.pendingJobs() > 0) && now - lastVolatileAt < partialInterval)
            return;
        lastVolatileAt = now;
        const QString text = decoder.hypothesis();
        if (text.isEmpty() || text == lastVolatile)
            return;
        lastVolatile = text;
        report(text, false, now);
    }
};

PocketSphinxEngine::PocketSphinxEngine(QString modelDirectory)
    : m_modelDirectory(modelDirectory.isEmpty() ? SpeechSupport::modelDirectory() : std::move(modelDirectory))
    , m_session(std::make_shared<Session>()) {}

PocketSphinxEngine::~PocketSphinxEngine() {
    {
        std::lock_guard lock(m_session->handlerMutex);
        m_session->closed = true;
    }
    // The decoder ends on its own thread: a loading model or a search under way finishes
    // there without holding the caller (the main thread, as a rule).
    if (m_decoder)
        m_decoder->release();
}

double PocketSphinxEngine::sampleRate() const {
    return SpeechSupport::engineSampleRate;
}

void PocketSphinxEngine::setHandlers(ResultHandler onResult, FailureHandler onFailure) {
    m_session->onResult = std::move(onResult);
    m_session->onFailure = std::move(onFailure);
}

QCoro::Task<void> PocketSphinxEngine::prepare() {
    if (m_decoder)
        co_return;
    auto promise = std::make_shared<QPromise<std::optional<SpeechEngineError>>>();
    QFuture<std::optional<SpeechEngineError>> future = promise->future();
    promise->start();
    m_decoder =
        PocketSphinxDecoder::launch(m_modelDirectory, [promise](std::optional<SpeechEngineError> failure) {
            promise->addResult(failure);
            promise->finish();
        });
    const std::optional<SpeechEngineError> failure = co_await future;
    if (failure)
        throw *failure;
}

void PocketSphinxEngine::write(std::vector<qint16> samples) {
    if (!m_decoder)
        return;
    quint64 number = 0;
    m_session->enqueue(std::move(samples), number);
    m_decoder->post([session = m_session, number](PocketSphinxDecoder& decoder) {
        session->decodeQueued(decoder, number);
    });
}

double PocketSphinxEngine::backlogSeconds() const {
    std::lock_guard lock(m_session->queueMutex);
    return double(m_session->queuedSamples) / SpeechSupport::engineSampleRate;
}

double PocketSphinxEngine::skippedSeconds() const {
    std::lock_guard lock(m_session->queueMutex);
    return double(m_session->skippedSamples) / SpeechSupport::engineSampleRate;
}

void PocketSphinxEngine::setPace(double audioSecondsPerSecond) {
    m_session->pace = audioSecondsPerSecond;
}

void PocketSphinxEngine::waitUntilDecoded() const {
    if (m_decoder)
        m_decoder->waitUntilIdle();
}

void PocketSphinxEngine::finalize(Completion done) {
    if (!m_decoder)
        return;
    m_decoder->post([session = m_session, done = std::move(done)](PocketSphinxDecoder& decoder) {
        if (!session->failed)
            session->endUtterance(decoder);
        session->complete(done);
    });
}

void PocketSphinxEngine::finishThroughEndOfInput(Completion done) {
    if (!m_decoder)
        return;
    m_decoder->post([session = m_session, done = std::move(done)](PocketSphinxDecoder& decoder) {
        if (!session->failed && !session->inputEnded)
            session->endUtterance(decoder);
        session->inputEnded = true;
        session->complete(done);
    });
}
