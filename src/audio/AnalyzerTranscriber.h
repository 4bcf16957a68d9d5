#pragma once

#include "audio/LiveTranscriber.h"
#include "audio/SpeechTurn.h"
#include "platform/SpeechEngine.h"

#include <memory>
#include <mutex>
#include <optional>

class Resampler;
class SpeechEngineError;

// Joins two pieces of transcript with one space, trimming spaces and tabs at their ends,
// and drops punctuation and whitespace from the front of the result.
QString joinTranscript(const QString& first, const QString& second);

// The live transcriber on the continuous on-device speech engine. It decides from the level
// of the audio when the speaker pauses and when a turn ends, asks the engine to finalize at
// each turn end and hands the turn over at the first final result, or as soon as the engine
// has finalized.
//
// The engine revises what it reports while it listens once an utterance ends, and the turn
// is always its final reading. A pause is reported at once with the text so far (the first
// reading); when someone listens for its reading (onPauseRead), the utterance ends there and
// the engine's final reading of the turn so far follows, from which the turn goes on. A turn
// whose shown text the final reading rejects ends with an empty final, which takes that text
// back.
//
// Create it with create(); its own work holds it weakly. Callbacks come from the engine's
// thread and from the main thread (a hand-over without an engine, and the last one after
// stop when the engine has gone).
class AnalyzerTranscriber final : public LiveTranscriber,
                                  public std::enable_shared_from_this<AnalyzerTranscriber> {
    struct Passkey {};

public:
    // Makes the engine for a supported locale; the default makes a PocketSphinxEngine.
    using EngineFactory = std::function<std::unique_ptr<SpeechEngine>(const QString& localeId)>;

    static std::shared_ptr<AnalyzerTranscriber> create(Speaker speaker, const QString& localeId,
                                                       EngineFactory factory = {});
    AnalyzerTranscriber(Passkey, Speaker speaker, QString localeId, EngineFactory factory);
    ~AnalyzerTranscriber() override;

    Speaker speaker() const override { return m_speaker; }
    QString engineLabel() const override { return QStringLiteral("on-device"); }

    // Tuning; set before start() only. Speech is a tenth of a second whose level reaches
    // speechThreshold (SpeechTurn).
    float speechThreshold = 0.35f;
    double silenceToEndTurn = 1.2;
    double pauseToGuess = 0.5;
    double maxTurnLength = 50;
    // Steady noise keeps the level above the threshold with no one speaking: a turn in which
    // the engine has heard this many seconds of audio since its last new word ends there.
    double wordlessToEndTurn = 4.0;
    // A call-side turn whose text is a single word that came within this many seconds of the
    // turn's start is taken back: a burst of noise the engine heard as a word, not a turn of
    // the interviewers.
    double shortTurnSeconds = 2.0;

    QString preferredLocale() const { return m_preferredLocale; }

    // Throws TranscriberError (unsupported locale, no audio format) or SpeechEngineError.
    QCoro::Task<void> start() override;
    void append(const AudioBuffer& buffer, float level) override;
    void stop() override;
    double backlogSeconds() const override;
    bool isFinishing() const override;

    // What the status line tells (after the speaker's label) when the engine had to skip
    // audio it could not keep up with.
    static QString skippedText(double seconds);

private:
    void handleResult(const SpeechResult& result);
    void reportError(const SpeechEngineError& error);
    // Tells onError when the engine has skipped more audio since it last told.
    void tellSkipped(const SpeechEngine& engine);
    static constexpr double skipTellStep = 5.0;
    void finishTurn();
    static void finalizeTurn(std::weak_ptr<AnalyzerTranscriber> weak, std::shared_ptr<SpeechEngine> engine);
    // Ends the utterance at a pause of the turn that `turn` hand-overs preceded, to report its
    // final reading.
    void readAtPause(std::shared_ptr<SpeechEngine> engine, quint64 turn);
    void reportPauseReading(quint64 turn);
    std::optional<std::vector<qint16>> convert(const AudioBuffer& buffer);
    QString label() const;

    const Speaker m_speaker;
    const QString m_preferredLocale;
    const EngineFactory m_factory;

    mutable std::mutex m_mutex;
    std::shared_ptr<SpeechEngine> m_engine;   // the analyzer; cleared by stop
    std::shared_ptr<SpeechEngine> m_stopping; // kept from stop until it has finished
    double m_engineRate = 0;                  // the analyzer's format; 0 when absent
    std::unique_ptr<Resampler> m_converter;
    bool m_running = false;
    bool m_stopped = false;
    bool m_resultsCancelled = false;
    SpeechTurn m_turn;
    QString m_finalizedText;
    QString m_volatileText;
    double m_heardUpTo = 0;
    double m_reportedUpTo = 0;
    QString m_lastReported;
    bool m_endingTurn = false;
    bool m_pauseReported = false;
    // Turns handed over so far, empty ones included.
    quint64 m_handOvers = 0;
    // Text was shown (onPartial) since the last hand-over.
    bool m_shownText = false;
    // A pause was reported and the engine's final reading of it is awaited.
    bool m_readingPause = false;
    // Seconds of audio written to the engine, and how far they reached at the pause being
    // read: only a final result reaching that far covers what was said before the pause.
    double m_writtenSeconds = 0;
    double m_pauseAt = 0;
    // The turn by the level: whether one is open, and where it began in the audio written.
    bool m_levelTurnOpen = false;
    double m_turnStartedAt = 0;
    // The most words the turn's text has had, and where in the audio the last of them came.
    qsizetype m_turnWords = 0;
    double m_lastWordAt = 0;
    // The engine's skipped audio last told, in whole steps of skipTellStep seconds.
    int m_skipStepsTold = 0;
};
