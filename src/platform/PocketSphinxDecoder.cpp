#include "platform/PocketSphinxDecoder.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SpeechSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <malloc.h>
#include <pocketsphinx.h>
#include <ps_search.h>
#include <sphinxbase/err.h>
#include <vector>

namespace {
// pocketsphinx keeps its log file and some tables in globals: loading and freeing decoders
// one at a time keeps two transcribers that start together from racing on them.
std::mutex& globalsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Held while a decoder searches: the shared language model caches the last history it was
// asked about inside itself, and two decoders writing that cache at once score words wrong.
std::mutex& searchMutex() {
    static std::mutex mutex;
    return mutex;
}

// A decoder preload() started, waiting for launch() to take it.
struct PreloadedDecoder {
    QString modelDirectory;
    std::shared_ptr<PocketSphinxDecoder> decoder;
    quint64 number = 0;
};

std::mutex& preloadedMutex() {
    static std::mutex mutex;
    return mutex;
}

// Never destroyed: a waiting decoder's thread sleeps until it is shut down, and the end of
// the process must not wait for it.
std::vector<PreloadedDecoder>& preloadedDecoders() {
    static auto* decoders = new std::vector<PreloadedDecoder>;
    return *decoders;
}
} // namespace

// What the decoders of one model share while any of them lives: the language model, and
// the dictionary cut down to the words the language model knows. The other words can never
// be recognized, yet each one costs every decoder memory in its dictionary and search
// tables (24 MB for two decoders, with the same words heard). Each decoder's search also
// holds a reference of its own to the language model.
struct PocketSphinxDecoder::SharedModel {
    QByteArray languageModelPath;
    QByteArray sourceDictionary;
    logmath_t* logmath = nullptr;
    ngram_model_t* languageModel = nullptr;
    QTemporaryFile dictionaryFile;
    // The cut-down dictionary, or the source when it could not be written.
    QByteArray dictionary;

    // Every holder lets go of it under globalsMutex().
    ~SharedModel() {
        if (languageModel)
            ngram_model_free(languageModel);
        if (logmath)
            logmath_free(logmath);
    }

    // Writes the entries of the source dictionary whose word (alternative pronunciations
    // "word(2)" included) the language model knows; false when that fails.
    bool cutDictionary() {
        QFile source(QFile::decodeName(sourceDictionary));
        if (!source.open(QIODevice::ReadOnly))
            return false;
        dictionaryFile.setFileTemplate(QDir::tempPath() + QStringLiteral("/kestrova-words-XXXXXX.dict"));
        if (!dictionaryFile.open())
            return false;
        const int32 unknown = ngram_unknown_wid(languageModel);
        QByteArray kept;
        while (!source.atEnd()) {
            const QByteArray line = source.readLine();
            qsizetype end = 0;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '(' &&
                   line[end] != '\n')
                ++end;
            if (end > 0 && ngram_wid(languageModel, line.left(end).constData()) != unknown)
                kept += line;
        }
        if (kept.isEmpty() || dictionaryFile.write(kept) != kept.size() || !dictionaryFile.flush())
            return false;
        dictionary = QFile::encodeName(dictionaryFile.fileName());
        return true;
    }
};

std::shared_ptr<PocketSphinxDecoder::SharedModel>
PocketSphinxDecoder::sharedModel(const QByteArray& languageModelPath, const QByteArray& dictionaryPath,
                                 cmd_ln_t* config) {
    // Under globalsMutex(). The language model is read with the decoders' settings, which
    // weigh it alike for all of them, and log tables of the base they all use.
    static std::weak_ptr<SharedModel> shared;
    if (auto model = shared.lock();
        model && model->languageModelPath == languageModelPath && model->sourceDictionary == dictionaryPath)
        return model;
    // Decoders log to /dev/null from their creation on; what comes before goes nowhere too.
    err_set_logfp(nullptr);
    auto model = std::make_shared<SharedModel>();
    model->languageModelPath = languageModelPath;
    model->sourceDictionary = dictionaryPath;
    model->logmath = logmath_init(cmd_ln_float_r(config, "-logbase"), 0, FALSE);
    if (!model->logmath)
        return nullptr;
    model->languageModel =
        ngram_model_read(config, languageModelPath.constData(), NGRAM_AUTO, model->logmath);
    if (!model->languageModel)
        return nullptr;
    if (!model->cutDictionary()) {
        klog("speech engine: using the whole dictionary %s", dictionaryPath.constData());
        model->dictionary = dictionaryPath;
    }
    shared = model;
    return model;
}

std::shared_ptr<PocketSphinxDecoder> PocketSphinxDecoder::launch(const QString& modelDirectory,
                                                                 ReadyHandler onReady) {
    std::shared_ptr<PocketSphinxDecoder> decoder;
    {
        std::lock_guard lock(preloadedMutex());
        std::vector<PreloadedDecoder>& waiting = preloadedDecoders();
        const auto found = std::find_if(waiting.begin(), waiting.end(), [&](const PreloadedDecoder& entry) {
            return entry.modelDirectory == modelDirectory;
        });
        if (found != waiting.end()) {
            decoder = std::move(found->decoder);
            waiting.erase(found);
        }
    }
    if (!decoder)
        return spawn(modelDirectory, std::move(onReady));
    decoder->whenReady(std::move(onReady));
    return decoder;
}

std::shared_ptr<PocketSphinxDecoder> PocketSphinxDecoder::spawn(const QString& modelDirectory,
                                                                ReadyHandler onReady) {
    // A search's tables grow by doubling to the size of the utterance, tens of MB. By default
    // glibc raises the size from which it maps blocks from the system to the largest block
    // freed, so that after the first such table the next ones come from the heap, where a
    // table that moved on growing leaves its old copy resident. Set (here to its first
    // value) it stays put: every large block is a mapping of its own, grown in place and
    // given back when freed.
    static std::once_flag mappedLargeBlocks;
    std::call_once(mappedLargeBlocks, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
    std::shared_ptr<PocketSphinxDecoder> decoder(new PocketSphinxDecoder);
    // The thread waits for this lock, so m_thread is set before it runs anything.
    std::lock_guard lock(decoder->m_mutex);
    decoder->m_onReady = std::move(onReady);
    // The thread keeps the object alive until it ends, so a decoder shut down from one of
    // its own jobs finishes cleanly after its owner is gone.
    decoder->m_thread = std::thread([self = decoder, modelDirectory] { self->run(modelDirectory); });
    return decoder;
}

void PocketSphinxDecoder::preload(const QString& modelDirectory, int count) {
    static quint64 lastNumber = 0;
    std::vector<quint64> started;
    {
        std::lock_guard lock(preloadedMutex());
        std::vector<PreloadedDecoder>& waiting = preloadedDecoders();
        auto have = std::count_if(waiting.begin(), waiting.end(), [&](const PreloadedDecoder& entry) {
            return entry.modelDirectory == modelDirectory;
        });
        for (; have < count; ++have) {
            waiting.push_back(PreloadedDecoder{modelDirectory, spawn(modelDirectory, {}), ++lastNumber});
            started.push_back(lastNumber);
        }
    }
    for (const quint64 number : started)
        Clock::instance().schedule(unclaimedMs, nullptr, [number] { releasePreloaded(number); });
}

void PocketSphinxDecoder::releasePreloaded(quint64 number) {
    std::shared_ptr<PocketSphinxDecoder> decoder;
    {
        std::lock_guard lock(preloadedMutex());
        std::vector<PreloadedDecoder>& waiting = preloadedDecoders();
        const auto found =
            std::find_if(waiting.begin(), waiting.end(),
                         [number](const PreloadedDecoder& entry) { return entry.number == number; });
        if (found == waiting.end())
            return;
        decoder = std::move(found->decoder);
        waiting.erase(found);
    }
    // On the main thread: the decoder frees itself on its own thread.
    decoder->release();
}

int PocketSphinxDecoder::loadedPreloads(const QString& modelDirectory) {
    std::lock_guard lock(preloadedMutex());
    const std::vector<PreloadedDecoder>& waiting = preloadedDecoders();
    return int(std::count_if(waiting.begin(), waiting.end(), [&](const PreloadedDecoder& entry) {
        if (entry.modelDirectory != modelDirectory)
            return false;
        std::lock_guard decoderLock(entry.decoder->m_mutex);
        return entry.decoder->m_loaded;
    }));
}

void PocketSphinxDecoder::postToPreloads(const QString& modelDirectory, const Job& job) {
    std::lock_guard lock(preloadedMutex());
    for (const PreloadedDecoder& entry : preloadedDecoders())
        if (entry.modelDirectory == modelDirectory)
            entry.decoder->post(job);
}

void PocketSphinxDecoder::whenReady(ReadyHandler onReady) {
    std::optional<SpeechEngineError> failure;
    {
        std::lock_guard lock(m_mutex);
        if (!m_loaded) {
            m_onReady = std::move(onReady);
            return;
        }
        failure = m_loadFailure;
    }
    if (onReady)
        onReady(failure);
}

PocketSphinxDecoder::~PocketSphinxDecoder() {
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void PocketSphinxDecoder::post(Job job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

std::size_t PocketSphinxDecoder::pendingJobs() const {
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

bool PocketSphinxDecoder::isShutDown() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void PocketSphinxDecoder::waitUntilIdle() const {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_closed || (!m_busy && m_jobs.empty()); });
}

void PocketSphinxDecoder::close() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_jobs);
    }
    m_wake.notify_one();
    m_idle.notify_all();
}

void PocketSphinxDecoder::shutdown() {
    close();
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void PocketSphinxDecoder::release() {
    close();
    // The thread holds the decoder until it ends.
    if (m_thread.joinable())
        m_thread.detach();
}

namespace {
std::mutex& beforeLoadMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& beforeLoadHook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

void PocketSphinxDecoder::setBeforeLoad(std::function<void()> hook) {
    std::lock_guard lock(beforeLoadMutex());
    beforeLoadHook() = std::move(hook);
}

std::function<void()> PocketSphinxDecoder::beforeLoad() {
    std::lock_guard lock(beforeLoadMutex());
    return beforeLoadHook();
}

void PocketSphinxDecoder::run(const QString& modelDirectory) {
    { std::lock_guard lock(m_mutex); }
    if (const std::function<void()> hook = beforeLoad())
        hook();
    load(modelDirectory);
    ReadyHandler onReady;
    {
        std::lock_guard lock(m_mutex);
        m_loaded = true;
        m_loadFailure = m_failure;
        onReady = std::move(m_onReady);
        m_onReady = nullptr;
    }
    if (onReady)
        onReady(m_loadFailure);
    onReady = nullptr;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            if (m_jobs.empty())
                m_idle.notify_all();
            m_wake.wait(lock, [this] { return m_closed || !m_jobs.empty(); });
            if (m_closed)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        job(*this);
    }
    {
        std::lock_guard lock(globalsMutex());
        if (m_decoder) {
            std::lock_guard search(searchMutex());
            ps_free(m_decoder);
            m_decoder = nullptr;
        }
        // The last decoder of a model frees it.
        m_model.reset();
    }
    // A decoder is some 50 MB of small blocks, the language model 30 MB more, spread over
    // the malloc arenas of the threads that loaded them. Freed, they stay with the process
    // (a live session's 130 MB, long after it stopped) until the arenas are trimmed.
    malloc_trim(0);
}

void PocketSphinxDecoder::load(const QString& modelDirectory) {
    const SpeechSupport::ModelFiles files = SpeechSupport::modelFiles(modelDirectory);
    if (!files.exist()) {
        klog("speech engine: no model in %s", qPrintable(modelDirectory));
        m_failure = SpeechEngineError(SpeechEngineError::Kind::modelMissing);
        return;
    }
    std::lock_guard lock(globalsMutex());
    const QByteArray hmmPath = QFile::encodeName(files.acousticModel);
    const QByteArray lmPath = QFile::encodeName(files.languageModel);
    const QByteArray dictPath = QFile::encodeName(files.dictionary);
    std::vector<const char*> arguments{"-hmm", hmmPath.constData(), "-logfn", "/dev/null"};
    for (const auto& [name, value] : tuning()) {
        arguments.push_back(name);
        arguments.push_back(value);
    }
    cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), int32(arguments.size()),
                                      const_cast<char**>(arguments.data()), TRUE);
    if (config)
        m_model = sharedModel(lmPath, dictPath, config);
    if (m_model) {
        // The decoder is made without a language model and given the shared one.
        cmd_ln_set_str_r(config, "-dict", m_model->dictionary.constData());
        m_decoder = ps_init(config);
    }
    if (config)
        cmd_ln_free_r(config);
    if (m_decoder) {
        std::lock_guard search(searchMutex());
        if (!makeSearch()) {
            ps_free(m_decoder);
            m_decoder = nullptr;
        }
    }
    if (!m_decoder) {
        klog("speech engine: the decoder did not load the model in %s", qPrintable(modelDirectory));
        m_failure = SpeechEngineError(SpeechEngineError::Kind::decoderFailed);
    }
}

bool PocketSphinxDecoder::makeSearch() {
    // The old search goes first, so that the two never take memory at once.
    ps_unset_search(m_decoder, "ngram");
    return ps_set_lm(m_decoder, "ngram", m_model->languageModel) >= 0 &&
           ps_set_search(m_decoder, "ngram") >= 0;
}

bool PocketSphinxDecoder::startUtterance() {
    if (!m_decoder || m_failure)
        return false;
    if (m_inUtterance)
        return true;
    if (m_renewSearch) {
        m_renewSearch = false;
        std::lock_guard lock(globalsMutex());
        std::lock_guard search(searchMutex());
        if (!makeSearch()) {
            m_failure = SpeechEngineError(SpeechEngineError::Kind::decodingFailed);
            return false;
        }
        // What the old search held is free now; hand it back to the system.
        malloc_trim(0);
    }
    std::lock_guard search(searchMutex());
    if (ps_start_utt(m_decoder) < 0) {
        m_failure = SpeechEngineError(SpeechEngineError::Kind::decodingFailed);
        return false;
    }
    m_inUtterance = true;
    return true;
}

bool PocketSphinxDecoder::process(const qint16* samples, std::size_t count) {
    if (!m_decoder || m_failure || !m_inUtterance)
        return false;
    m_samples += qint64(count);
    if (count == 0)
        return true;
    std::lock_guard search(searchMutex());
    if (ps_process_raw(m_decoder, samples, count, FALSE, FALSE) < 0) {
        m_failure = SpeechEngineError(SpeechEngineError::Kind::decodingFailed);
        return false;
    }
    return true;
}

bool PocketSphinxDecoder::inSpeech() const {
    return m_decoder && m_inUtterance && ps_get_in_speech(m_decoder);
}

QString PocketSphinxDecoder::hypothesis() const {
    if (!m_decoder)
        return {};
    std::lock_guard search(searchMutex());
    const char* hyp = ps_get_hyp(m_decoder, nullptr);
    return hyp ? QString::fromUtf8(hyp).simplified() : QString();
}

bool PocketSphinxDecoder::endUtterance() {
    if (!m_decoder || !m_inUtterance)
        return false;
    m_inUtterance = false;
    std::lock_guard search(searchMutex());
    if (ps_end_utt(m_decoder) < 0) {
        m_failure = SpeechEngineError(SpeechEngineError::Kind::decodingFailed);
        return false;
    }
    // pocketsphinx counts 100 frames a second.
    m_renewSearch = ps_get_n_frames(m_decoder) >= int(renewAfterSeconds * 100);
    return true;
}

const std::vector<std::pair<const char*, const char*>>& PocketSphinxDecoder::tuning() {
    // At most 3,000 active HMMs a frame instead of 30,000: a fifth fewer instructions and a
    // quarter less time on recorded human speech, with the same words heard there and in
    // the synthetic voice the tests speak. 2,000 already loses words; narrower beams, -ds 2,
    // -topn below 4, and no second pass (-fwdflat no) all cost accuracy.
    static const std::vector<std::pair<const char*, const char*>> settings{{"-maxhmmpf", "3000"}};
    return settings;
}
