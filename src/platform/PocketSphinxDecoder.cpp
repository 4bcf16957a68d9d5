#include "platform/PocketSphinxDecoder.h"

#include "platform/Log.h"
#include "platform/SpeechSupport.h"

#include <QFile>
#include <pocketsphinx.h>

namespace {
// pocketsphinx keeps its log file and some tables in globals: loading and freeing decoders
// one at a time keeps two transcribers that start together from racing on them.
std::mutex& globalsMutex() {
    static std::mutex mutex;
    return mutex;
}
} // namespace

std::shared_ptr<PocketSphinxDecoder> PocketSphinxDecoder::launch(const QString& modelDirectory,
                                                                 ReadyHandler onReady) {
    std::shared_ptr<PocketSphinxDecoder> decoder(new PocketSphinxDecoder);
    // The thread waits for this lock, so m_thread is set before it runs anything.
    std::lock_guard lock(decoder->m_mutex);
    // The thread keeps the object alive until it ends, so a decoder shut down from one of
    // its own jobs finishes cleanly after its owner is gone.
    decoder->m_thread = std::thread([self = decoder, modelDirectory, onReady = std::move(onReady)]() mutable {
        self->run(modelDirectory, std::move(onReady));
    });
    return decoder;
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

void PocketSphinxDecoder::shutdown() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_jobs);
    }
    m_wake.notify_one();
    dropped.clear();
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void PocketSphinxDecoder::run(const QString& modelDirectory, ReadyHandler onReady) {
    { std::lock_guard lock(m_mutex); }
    load(modelDirectory);
    if (onReady)
        onReady(m_failure);
    onReady = nullptr;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closed || !m_jobs.empty(); });
            if (m_closed)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job(*this);
    }
    if (m_decoder) {
        std::lock_guard lock(globalsMutex());
        ps_free(m_decoder);
        m_decoder = nullptr;
    }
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
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmmPath.constData(), "-lm", lmPath.constData(), "-dict",
                    dictPath.constData(), "-logfn", "/dev/null", nullptr);
    if (config)
        m_decoder = ps_init(config);
    if (config)
        cmd_ln_free_r(config);
    if (!m_decoder) {
        klog("speech engine: the decoder did not load the model in %s", qPrintable(modelDirectory));
        m_failure = SpeechEngineError(SpeechEngineError::Kind::decoderFailed);
    }
}

bool PocketSphinxDecoder::startUtterance() {
    if (!m_decoder || m_failure)
        return false;
    if (m_inUtterance)
        return true;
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
    const char* hyp = ps_get_hyp(m_decoder, nullptr);
    return hyp ? QString::fromUtf8(hyp).simplified() : QString();
}

bool PocketSphinxDecoder::endUtterance() {
    if (!m_decoder || !m_inUtterance)
        return false;
    m_inUtterance = false;
    if (ps_end_utt(m_decoder) < 0) {
        m_failure = SpeechEngineError(SpeechEngineError::Kind::decodingFailed);
        return false;
    }
    return true;
}
