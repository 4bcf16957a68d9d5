#include "audio/AnalyzerTranscriber.h"

#include "audio/TranscriberError.h"
#include "model/TextNormal.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PocketSphinxEngine.h"
#include "platform/Resampler.h"
#include "platform/SpeechSupport.h"

#include <cmath>

QString joinTranscript(const QString& first, const QString& second) {
    const QString a = trimSpaces(first);
    const QString b = trimSpaces(second);
    QString joined;
    if (a.isEmpty())
        joined = b;
    else if (b.isEmpty())
        joined = a;
    else
        joined = a + QLatin1Char(' ') + b;
    qsizetype drop = 0;
    while (drop < joined.size() && (joined[drop].isPunct() || joined[drop].isSpace()))
        ++drop;
    return joined.mid(drop);
}

std::shared_ptr<AnalyzerTranscriber> AnalyzerTranscriber::create(Speaker speaker, const QString& localeId,
                                                                 EngineFactory factory) {
    return std::make_shared<AnalyzerTranscriber>(Passkey{}, speaker, localeId, std::move(factory));
}

AnalyzerTranscriber::AnalyzerTranscriber(Passkey, Speaker speaker, QString localeId, EngineFactory factory)
    : m_speaker(speaker)
    , m_preferredLocale(std::move(localeId))
    , m_factory(std::move(factory)) {}

AnalyzerTranscriber::~AnalyzerTranscriber() = default;

QString AnalyzerTranscriber::label() const {
    return rawValue(m_speaker);
}

QCoro::Task<void> AnalyzerTranscriber::start() {
    // The caller awaits the start; holding the transcriber meanwhile keeps the engine's
    // set-up from running on a destroyed object.
    auto self = shared_from_this();
    std::optional<QString> locale = SpeechSupport::supportedLocale(m_preferredLocale);
    if (!locale && m_preferredLocale.startsWith(QLatin1String("en")))
        locale = SpeechSupport::supportedLocale(QStringLiteral("en-US"));
    if (!locale)
        throw TranscriberError(TranscriberError::Kind::unsupportedLocale);

    std::shared_ptr<SpeechEngine> engine =
        m_factory ? m_factory(*locale)
                  : std::make_unique<PocketSphinxEngine>(SpeechSupport::modelDirectory());
    if (!engine)
        throw SpeechEngineError(SpeechEngineError::Kind::decoderFailed);
    const double rate = engine->sampleRate();
    if (!(rate > 0))
        throw TranscriberError(TranscriberError::Kind::noAudioFormat);

    std::weak_ptr<AnalyzerTranscriber> weak = self;
    engine->setHandlers(
        [weak](const SpeechResult& result) {
            if (auto transcriber = weak.lock())
                transcriber->handleResult(result);
        },
        [weak](const SpeechEngineError& error) {
            if (auto transcriber = weak.lock())
                transcriber->reportError(error);
        });
    co_await engine->prepare();

    {
        std::lock_guard lock(m_mutex);
        // A stop while the model was loading wins: the transcriber stays stopped.
        if (m_stopped)
            co_return;
        m_engine = engine;
        m_engineRate = rate;
        m_running = true;
    }
    klog("%s analyzer started (%s, %.0f Hz mono 16-bit)", qPrintable(label()), qPrintable(*locale), rate);
}

std::optional<std::vector<qint16>> AnalyzerTranscriber::convert(const AudioBuffer& buffer) {
    if (!buffer.hasFloatData() || buffer.frameLength == 0 || !(buffer.sampleRate > 0))
        return std::nullopt;
    const std::vector<float>& samples = buffer.channels.front();
    const std::size_t count = std::min<std::size_t>(buffer.frameLength, samples.size());
    if (count == 0)
        return std::nullopt;
    std::vector<qint16> converted;
    if (buffer.sampleRate == m_engineRate) {
        // Already at the engine's rate: only the sample type changes, no converter.
        converted = Resampler::quantize(samples.data(), count);
    } else {
        if (!m_converter || m_converter->inputRate() != buffer.sampleRate)
            m_converter = std::make_unique<Resampler>(buffer.sampleRate, m_engineRate);
        if (!m_converter->isValid())
            return std::nullopt;
        converted = m_converter->process(samples.data(), count);
    }
    if (converted.empty())
        return std::nullopt;
    return converted;
}

void AnalyzerTranscriber::append(const AudioBuffer& buffer, float level) {
    bool pause = false;
    bool end = false;
    quint64 turn = 0;
    QString pauseText;
    std::optional<std::vector<qint16>> converted;
    std::shared_ptr<SpeechEngine> engine;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || !m_engine || !(m_engineRate > 0))
            return;
        converted = convert(buffer);
        const double writtenBefore = m_writtenSeconds;
        if (converted)
            m_writtenSeconds += double(converted->size()) / m_engineRate;
        SpeechTurn::Step step = m_turn.hear(buffer, level, Clock::instance().now(), speechThreshold,
                                            silenceToEndTurn, maxTurnLength);
        if (step.inTurn && !m_levelTurnOpen) {
            m_levelTurnOpen = true;
            m_turnStartedAt = writtenBefore;
        }
        // Heard by the engine: what was written, but for what still waits in its queue.
        const double decoded = m_writtenSeconds - m_engine->backlogSeconds();
        if (step.speech && !step.ended() && !m_endingTurn && m_turnWords > 0 &&
            decoded - m_lastWordAt > wordlessToEndTurn) {
            // Only noise since the last word: the turn ends at it, and whatever comes next
            // begins a turn of its own rather than joining it.
            m_turn.restart();
            step.quiet = true;
        }
        if (step.ended())
            m_levelTurnOpen = false;
        if (step.speech)
            m_pauseReported = false;
        if (step.inTurn && !m_pauseReported && step.quietFor > pauseToGuess) {
            m_pauseReported = true;
            m_pauseAt = m_writtenSeconds;
            pauseText = joinTranscript(m_finalizedText, m_volatileText);
            // A pause that coincides with an end is not reported.
            pause = !step.ended() && !pauseText.isEmpty();
            turn = m_handOvers;
        }
        if (step.ended()) {
            m_endingTurn = true;
            end = true;
        }
        engine = m_engine;
    }
    if (converted && engine) {
        engine->write(std::move(*converted));
        tellSkipped(*engine);
    }
    if (pause && onPause) {
        onPause(pauseText);
        if (onPauseRead)
            readAtPause(engine, turn);
    }
    if (end)
        finalizeTurn(weak_from_this(), engine);
}

void AnalyzerTranscriber::tellSkipped(const SpeechEngine& engine) {
    // Told once per few seconds skipped, not with every buffer of a long lag.
    const int steps = int(engine.skippedSeconds() / skipTellStep);
    {
        std::lock_guard lock(m_mutex);
        if (steps <= m_skipStepsTold)
            return;
        m_skipStepsTold = steps;
    }
    klog("%s analyzer: %d s of audio skipped, recognition fell behind", qPrintable(label()),
         int(engine.skippedSeconds()));
    if (onError)
        onError(label() + QStringLiteral(": ") + skippedText(engine.skippedSeconds()));
}

QString AnalyzerTranscriber::skippedText(double seconds) {
    return QStringLiteral("the recognizer fell behind and skipped %1 s of audio").arg(qRound(seconds));
}

double AnalyzerTranscriber::backlogSeconds() const {
    std::shared_ptr<SpeechEngine> engine;
    {
        std::lock_guard lock(m_mutex);
        engine = m_engine ? m_engine : m_stopping;
    }
    return engine ? engine->backlogSeconds() : 0.0;
}

bool AnalyzerTranscriber::isFinishing() const {
    std::lock_guard lock(m_mutex);
    return m_stopping != nullptr;
}

void AnalyzerTranscriber::readAtPause(std::shared_ptr<SpeechEngine> engine, quint64 turn) {
    // What the pause reported is the engine's first reading, which its final reading of the
    // utterance revises. The utterance ends here, so that its final reading covers what was
    // said up to the pause, and the turn goes on from that reading; the first final result
    // from now on that reaches the audio up to the pause (or, without one, the text once the
    // engine has finalized) is reported as the reading of the pause. Marked only after the pause has gone
    // out, so that the reading never overtakes it.
    {
        std::lock_guard lock(m_mutex);
        if (m_handOvers != turn)
            return;
        m_readingPause = true;
    }
    std::weak_ptr<AnalyzerTranscriber> weak = weak_from_this();
    auto finalized = [weak, turn] {
        if (auto transcriber = weak.lock())
            transcriber->reportPauseReading(turn);
    };
    if (engine)
        engine->finalize(finalized);
    else
        Clock::instance().schedule(0, nullptr, finalized);
}

void AnalyzerTranscriber::reportPauseReading(quint64 turn) {
    QString reading;
    {
        std::lock_guard lock(m_mutex);
        if (!m_readingPause || m_handOvers != turn)
            return;
        m_readingPause = false;
        reading = joinTranscript(m_finalizedText, m_volatileText);
    }
    if (onPauseRead)
        onPauseRead(reading);
}

void AnalyzerTranscriber::finalizeTurn(std::weak_ptr<AnalyzerTranscriber> weak,
                                       std::shared_ptr<SpeechEngine> engine) {
    // The engine reports every final result of what it was given before it completes the
    // finalizing, so the turn is whole then: waiting longer would only make the user wait.
    // Usually the engine's own voice detector has ended the utterance already and the
    // finalizing finds nothing new.
    auto handOver = [weak] {
        if (auto transcriber = weak.lock())
            transcriber->finishTurn();
    };
    if (engine)
        engine->finalize(handOver);
    else
        Clock::instance().schedule(0, nullptr, handOver);
}

void AnalyzerTranscriber::handleResult(const SpeechResult& result) {
    QString turnText;
    bool handOver = false;
    std::optional<QString> pauseReading;
    {
        std::lock_guard lock(m_mutex);
        if (m_resultsCancelled)
            return;
        const bool stale = result.hasEndTime() && m_reportedUpTo > 0 && result.endTime <= m_reportedUpTo;
        const bool repeat = !m_lastReported.isEmpty() && m_finalizedText.isEmpty() &&
                            trimSpaces(result.text) == m_lastReported;
        if (stale || repeat)
            return;
        if (result.hasEndTime() && result.endTime > m_heardUpTo)
            m_heardUpTo = result.endTime;
        if (result.isFinal) {
            // The engine's final reading replaces what it showed while it listened, also when
            // it has fewer words, or none (a noise it rejects). Whether text already handed
            // on at a pause stays is the receiver's decision (onPauseRead).
            m_finalizedText = joinTranscript(m_finalizedText, result.text);
            m_volatileText.clear();
            turnText = joinTranscript(m_finalizedText, QString());
        } else {
            m_volatileText = result.text;
            turnText = joinTranscript(m_finalizedText, result.text);
        }
        handOver = result.isFinal && m_endingTurn;
        if (!turnText.isEmpty())
            m_shownText = true;
        const qsizetype words = turnText.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        if (words > m_turnWords) {
            m_turnWords = words;
            m_lastWordAt = result.hasEndTime() ? result.endTime : m_writtenSeconds;
        }
        // A final that ends before the pause (an utterance the engine cut while it was behind)
        // is not the reading: that is the final that reaches the pause, or the text once the
        // engine has finalized up to it.
        const bool reachesPause = !result.hasEndTime() || result.endTime >= m_pauseAt - 1e-6;
        if (result.isFinal && m_readingPause && reachesPause) {
            m_readingPause = false;
            pauseReading = turnText;
        }
    }
    // The reading of the pause comes before the text that goes on from it.
    if (pauseReading && onPauseRead)
        onPauseRead(*pauseReading);
    if (!turnText.isEmpty() && onPartial)
        onPartial(turnText);
    if (handOver)
        finishTurn();
}

void AnalyzerTranscriber::finishTurn() {
    QString turnText;
    bool shown = false;
    {
        std::lock_guard lock(m_mutex);
        turnText = joinTranscript(m_finalizedText, m_volatileText);
        if (m_speaker == Speaker::them && m_turnWords <= 1 &&
            turnText.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() == 1 &&
            m_lastWordAt - m_turnStartedAt < shortTurnSeconds) {
            klog("%s turn of one word taken back", qPrintable(label()));
            turnText.clear();
        }
        m_turnWords = 0;
        m_finalizedText.clear();
        m_volatileText.clear();
        m_endingTurn = false;
        m_readingPause = false;
        ++m_handOvers;
        shown = m_shownText;
        m_shownText = false;
        if (!turnText.isEmpty()) {
            m_reportedUpTo = m_heardUpTo;
            m_lastReported = trimSpaces(turnText);
        }
    }
    if (turnText.isEmpty()) {
        // Text was shown for the turn, and the final reading rejected it all: an empty
        // final takes it back, so that no noise stays as a turn.
        if (shown && onFinal)
            onFinal(QString());
        return;
    }
    klog("%s turn: %s", qPrintable(label()), qUtf8Printable(loggedText(turnText)));
    if (onFinal)
        onFinal(turnText);
}

void AnalyzerTranscriber::reportError(const SpeechEngineError& error) {
    {
        std::lock_guard lock(m_mutex);
        if (m_resultsCancelled)
            return;
    }
    klog("%s analyzer error %s %d: %s", qPrintable(label()), qPrintable(SpeechEngineError::domain()),
         error.code(), qPrintable(error.description()));
    if (onError)
        onError(label() + QStringLiteral(": ") + error.description());
}

void AnalyzerTranscriber::stop() {
    std::shared_ptr<SpeechEngine> engine;
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_stopped = true;
        engine = std::move(m_engine);
        m_engine.reset();
        if (engine)
            m_stopping = engine;
    }
    std::weak_ptr<AnalyzerTranscriber> weak = weak_from_this();
    auto finished = [weak] {
        std::shared_ptr<SpeechEngine> release;
        if (auto transcriber = weak.lock()) {
            transcriber->finishTurn();
            {
                std::lock_guard lock(transcriber->m_mutex);
                transcriber->m_resultsCancelled = true;
                // The engine has nothing more to say: let it go now rather than with the
                // transcriber, which the capture handlers may keep until the next session.
                release = std::move(transcriber->m_stopping);
            }
            if (release && transcriber->onFinished)
                transcriber->onFinished();
        }
    };
    if (engine)
        engine->finishThroughEndOfInput(finished);
    else
        Clock::instance().schedule(0, nullptr, finished);
}
