#pragma once

#include "platform/SpeechEngineError.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

struct ps_decoder_s;

// A pocketsphinx decoder on a thread of its own, with a queue of jobs that run there in
// order. The thread loads the model first, then runs the jobs; every decoder operation
// below may only be called from inside a job.
//
// The owner calls shutdown() when it is done (its destructor does). shutdown() drops the
// jobs not yet started; called from another thread it waits for the running job, called
// from inside a job it lets the thread end by itself after that job. release() never waits:
// the thread ends by itself, freeing the model after the running job.
//
// Decoders of the same model share one language model, the largest part of a decoder, and
// read a dictionary cut down to its words. The language model's lookups are not safe to
// run from two threads at once, so the decoders that share it take turns: a decoder holds
// a process-wide lock while it searches.
class PocketSphinxDecoder : public std::enable_shared_from_this<PocketSphinxDecoder> {
public:
    using Job = std::function<void(PocketSphinxDecoder&)>;
    using ReadyHandler = std::function<void(std::optional<SpeechEngineError>)>;

    // The search settings that differ from pocketsphinx's defaults, as command-line pairs.
    static const std::vector<std::pair<const char*, const char*>>& tuning();

    // Starts the thread; onReady runs on it once the model has loaded or failed to. A decoder
    // of the model that preload() started is taken instead, when one waits: onReady then runs
    // on its thread once it has loaded, or at once on the caller's when it has already.
    static std::shared_ptr<PocketSphinxDecoder> launch(const QString& modelDirectory, ReadyHandler onReady);
    // Starts loading decoders of the model ahead of need, so that up to count launch() calls
    // for it that follow find one loaded or loading already. Loading takes about 1.5 s of CPU
    // a decoder, one decoder at a time. A decoder nobody launches within unclaimedMs is let
    // go. Call it on the main thread.
    static void preload(const QString& modelDirectory, int count);
    static constexpr qint64 unclaimedMs = 3 * 60 * 1000;
    ~PocketSphinxDecoder();

    void post(Job job);
    // Jobs queued and not yet started.
    std::size_t pendingJobs() const;
    // Blocks until the model has loaded and every job posted so far has run, or the decoder
    // is shut down. Benchmarks pace their input by it as a live capture is paced by the clock.
    void waitUntilIdle() const;
    void shutdown();
    // Like shutdown(), but returns at once: freeing a loaded decoder takes some 20 ms, which
    // the main thread must not wait for.
    void release();
    bool isShutDown() const;

    // --- inside jobs only ---
    // Why the decoder is unusable, when it is.
    const std::optional<SpeechEngineError>& failure() const { return m_failure; }
    bool inUtterance() const { return m_inUtterance; }
    bool startUtterance();
    // Decodes 16 kHz 16-bit mono samples; false when decoding failed (the decoder is then
    // unusable).
    bool process(const qint16* samples, std::size_t count);
    // Whether the voice detector hears speech at the end of the audio so far.
    bool inSpeech() const;
    QString hypothesis() const;
    // Ends the utterance; its final text is then hypothesis().
    bool endUtterance();
    // An utterance at least this long leaves the search's tables grown to its size (some
    // 25 MB for 15 s of voices talking over each other), and pocketsphinx keeps them at that
    // size for good: the next utterance starts on a new search instead, which takes the
    // decoder's thread 0.1 to 0.2 s and recognizes the same.
    static constexpr double renewAfterSeconds = 8.0;
    // Seconds of audio decoded (or skipped) since the thread started.
    double audioSeconds() const { return double(m_samples) / 16000.0; }
    // Counts samples that were never decoded into audioSeconds.
    void skipAudio(std::size_t count) { m_samples += qint64(count); }

private:
    struct SharedModel;
    friend class PocketSphinxDecoderTestSeam;

    PocketSphinxDecoder() = default;
    static std::shared_ptr<PocketSphinxDecoder> spawn(const QString& modelDirectory, ReadyHandler onReady);
    static void releasePreloaded(quint64 number);
    // Tests: runs on a decoder's thread before it loads its model.
    static void setBeforeLoad(std::function<void()> hook);
    static std::function<void()> beforeLoad();
    // Decoders of the model that preload() started, not taken yet, and loaded.
    static int loadedPreloads(const QString& modelDirectory);
    // Posts the job to each of the model's decoders that preload() started, not taken yet.
    static void postToPreloads(const QString& modelDirectory, const Job& job);
    // Stops taking jobs and drops those not yet started.
    void close();
    // Hands onReady the outcome of the load, now or once it is known.
    void whenReady(ReadyHandler onReady);
    static std::shared_ptr<SharedModel> sharedModel(const QByteArray& languageModelPath,
                                                    const QByteArray& dictionaryPath,
                                                    struct cmd_ln_s* config);
    void run(const QString& modelDirectory);
    void load(const QString& modelDirectory);
    // Makes the search on the shared language model, in place of the one before; under
    // globalsMutex() and searchMutex().
    bool makeSearch();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    mutable std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_closed = false;
    // Loading the model or running a job.
    bool m_busy = true;
    // Until the model has loaded: who waits for it. Then the outcome of the load.
    ReadyHandler m_onReady;
    bool m_loaded = false;
    std::optional<SpeechEngineError> m_loadFailure;
    std::thread m_thread;

    // The thread's own state.
    ps_decoder_s* m_decoder = nullptr;
    std::shared_ptr<SharedModel> m_model;
    std::optional<SpeechEngineError> m_failure;
    bool m_inUtterance = false;
    // The utterance that ended was long: the next one starts on a new search.
    bool m_renewSearch = false;
    qint64 m_samples = 0;
};
