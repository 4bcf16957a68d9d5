#pragma once

#include "audio/LiveTranscriber.h"
#include "audio/SpeechTurn.h"
#include "platform/SpeechRecognizer.h"

#include <memory>
#include <mutex>
#include <optional>

// The live transcriber on a per-turn recognizer: one recognition request per turn, ended by
// its own level detection; the final result (or, after an error, the last partial text)
// becomes the turn's text and the next request begins. Requests ask for recognition on
// this computer; after two counted errors in a row of such requests it switches to server
// recognition, where the recognizer offers it.
//
// A recognizer that keeps failing is retried ever more slowly (0.3 s for the first two
// errors in a row, then doubling up to 5 s), and its error lines reach the log and onError
// at most once a second: a line that comes sooner waits for the second to pass, and only
// the latest such line is kept.
//
// Create it with create(); its own work holds it weakly. Callbacks come from the
// recognizer's thread and from the main thread (restarts and delayed error lines).
class StreamTranscriber final : public LiveTranscriber,
                                public std::enable_shared_from_this<StreamTranscriber> {
    struct Passkey {};

public:
    // The recognizer for a locale; given an empty locale, the default recognizer. The
    // default factory makes a PocketSphinxRecognizer.
    using RecognizerFactory = std::function<std::unique_ptr<SpeechRecognizer>(const QString& localeId)>;

    // None when neither a recognizer for the locale nor the default one can be made.
    static std::shared_ptr<StreamTranscriber> create(Speaker speaker, const QString& localeId,
                                                     const RecognizerFactory& factory = {});
    static std::shared_ptr<StreamTranscriber> create(Speaker speaker,
                                                     std::shared_ptr<SpeechRecognizer> recognizer);
    StreamTranscriber(Passkey, Speaker speaker, std::shared_ptr<SpeechRecognizer> recognizer);
    ~StreamTranscriber() override;

    Speaker speaker() const override { return m_speaker; }
    // "on-device" when the recognizer works on this computer, else "server recognition".
    QString engineLabel() const override;

    // Tuning; set before start() only. Speech is a tenth of a second whose level reaches
    // speechThreshold (SpeechTurn).
    float speechThreshold = 0.35f;
    double silenceToEndTurn = 1.2;
    double maxTurnLength = 50;

    // Never throws.
    QCoro::Task<void> start() override;
    void append(const AudioBuffer& buffer, float level) override;
    void stop() override;

    // The note added to the error line on which the transcriber switches.
    static QString switchingNote();
    // The wait before the next request after the given number of errors in a row, in ms.
    static qint64 restartDelayMs(int errorsInARow);

private:
    struct Line {
        QString log;
        std::optional<QString> status;
    };

    void beginRequest();
    void handleResult(const std::optional<RecognitionResult>& result,
                      const std::optional<RecognitionError>& error, int n, bool onDevice);
    void scheduleRestart(int n, qint64 delayMs);
    // Counts and reports an error; returns the wait before the next request.
    qint64 handleError(const RecognitionError& error, bool onDevice);
    void emitLine(Line line);
    void flushLine();
    QString label() const;

    const Speaker m_speaker;
    const std::shared_ptr<SpeechRecognizer> m_recognizer;

    std::mutex m_mutex;
    std::shared_ptr<RecognitionRequest> m_request;
    std::shared_ptr<RecognitionTask> m_task;
    int m_generation = 0;
    int m_reportedGeneration = 0;
    bool m_running = false;
    SpeechTurn m_turn;
    QString m_lastText;
    bool m_useOnDevice = true;
    int m_consecutiveErrors = 0;
    // Errors of any kind since the last result: drives the back-off.
    int m_errorsInARow = 0;
    std::optional<qint64> m_lastLineAt; // monotonic ms of the last error line written
    std::optional<Line> m_pendingLine;
    bool m_flushScheduled = false;
};
