/*
 * Runs a loop of numbered recognition requests. beginRequest() opens one, append() feeds it audio
 * and closes it when the turn ends, handleResult() passes its text on, and scheduleRestart() opens
 * the next, at once after a final result or with a delay after an error. One mutex guards the
 * state these steps share. It is not recursive, so it is released before the callbacks run and
 * before a recognition task is started or finished. Error lines take their own path through
 * emitLine() and flushLine(), which limits their rate.
 */
#include "audio/StreamTranscriber.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PocketSphinxRecognizer.h"

namespace {
constexpr qint64 errorRestartMs = 300;
constexpr qint64 longestRestartMs = 5000;
constexpr qint64 errorLineIntervalMs = 1000;

// Errors that match are logged and lengthen the back-off, but they neither reach onError nor count
// towards the switch to the server.
bool isSilentError(const RecognitionError& error) {
    return error.domain == QLatin1String("kAFAssistantErrorDomain") &&
           (error.code == 1110 || error.code == 216 || error.code == 301);
}
} // namespace

std::shared_ptr<StreamTranscriber> StreamTranscriber::create(Speaker speaker, const QString& localeId,
                                                             const RecognizerFactory& factory) {
    const RecognizerFactory make =
        factory ? factory : [](const QString& locale) -> std::unique_ptr<SpeechRecognizer> {
        return PocketSphinxRecognizer::make(locale);
    };
    std::unique_ptr<SpeechRecognizer> recognizer = make(localeId);
    if (!recognizer)
        recognizer = make(QString());
    if (!recognizer)
        return nullptr;
    return create(speaker, std::shared_ptr<SpeechRecognizer>(std::move(recognizer)));
}

std::shared_ptr<StreamTranscriber> StreamTranscriber::create(Speaker speaker,
                                                             std::shared_ptr<SpeechRecognizer> recognizer) {
    if (!recognizer)
        return nullptr;
    // Passkey is private, so outside code has to come through create(). Shared ownership is
    // required: without it weak_from_this() is empty and the recognizer's results would be
    // dropped.
    return std::make_shared<StreamTranscriber>(Passkey{}, speaker, std::move(recognizer));
}

StreamTranscriber::StreamTranscriber(Passkey, Speaker speaker, std::shared_ptr<SpeechRecognizer> recognizer)
    : m_speaker(speaker)
    , m_recognizer(std::move(recognizer)) {}

StreamTranscriber::~StreamTranscriber() = default;

QString StreamTranscriber::label() const {
    return rawValue(m_speaker);
}

QString StreamTranscriber::engineLabel() const {
    return m_recognizer->supportsOnDeviceRecognition() ? QStringLiteral("on-device")
                                                       : QStringLiteral("server recognition");
}

QString StreamTranscriber::switchingNote() {
    return QStringLiteral(" · switching to server recognition");
}

qint64 StreamTranscriber::restartDelayMs(int errorsInARow) {
    // One or two errors give 300 ms, then 600, 1200, 2400 and 4800; the seventh reaches 9600 and
    // is capped at 5000. The loop stops at the limit, so a large count cannot overflow.
    qint64 delay = errorRestartMs;
    for (int i = 2; i < errorsInARow && delay < longestRestartMs; ++i)
        delay *= 2;
    return std::min(delay, longestRestartMs);
}

QCoro::Task<void> StreamTranscriber::start() {
    {
        // The lock ends with this block because beginRequest() takes the same mutex.
        std::lock_guard lock(m_mutex);
        m_running = true;
    }
    beginRequest();
    co_return;
}

void StreamTranscriber::beginRequest() {
    std::shared_ptr<RecognitionRequest> request = m_recognizer->makeRequest();
    if (!request)
        return;
    int n = 0;
    bool onDevice = false;
    {
        std::lock_guard lock(m_mutex);
        onDevice = m_useOnDevice && m_recognizer->supportsOnDeviceRecognition();
        request->setRequiresOnDeviceRecognition(onDevice);
        // A delayed restart can fire after stop(); it ends here without opening a request.
        if (!m_running)
            return;
        // The number ties later results to this request: handleResult() and scheduleRestart()
        // compare it to discard stale ones.
        n = ++m_generation;
        m_request = request;
        // Otherwise an error before this request's first partial would deliver the previous turn's
        // text again.
        m_lastText.clear();
    }
    klog("%s begin request %d (onDevice=%d)", qPrintable(label()), n, onDevice ? 1 : 0);
    std::weak_ptr<StreamTranscriber> weak = weak_from_this();
    std::shared_ptr<RecognitionTask> task = m_recognizer->recognitionTask(
        request, [weak, n, onDevice](const std::optional<RecognitionResult>& result,
                                     const std::optional<RecognitionError>& error) {
            if (auto transcriber = weak.lock())
                transcriber->handleResult(result, error, n, onDevice);
        });
    std::lock_guard lock(m_mutex);
    m_task = std::move(task);
}

void StreamTranscriber::append(const AudioBuffer& buffer, float level) {
    std::lock_guard lock(m_mutex);
    if (!m_running || !m_request)
        return;
    // The buffer is handed over before it is judged, so the one that ends the turn still belongs
    // to it.
    m_request->append(buffer);
    const SpeechTurn::Step step =
        m_turn.hear(buffer, level, Clock::instance().now(), speechThreshold, silenceToEndTurn, maxTurnLength);
    if (!step.ended())
        return;
    klog("%s end of turn (quiet=%d long=%d)", qPrintable(label()), step.quiet ? 1 : 0, step.isLong ? 1 : 0);
    m_request->endAudio();
    // Audio that arrives between here and the next beginRequest() is dropped, and the turn
    // detection does not hear it either.
    m_request.reset();
}

void StreamTranscriber::handleResult(const std::optional<RecognitionResult>& result,
                                     const std::optional<RecognitionError>& error, int n, bool onDevice) {
    // When both are given the result counts and the error is ignored. A partial result leaves the
    // request open.
    const bool terminal = result ? result->isFinal : error.has_value();
    {
        std::lock_guard lock(m_mutex);
        // Once request n has ended, anything more from it or an earlier one is ignored, so a final
        // result followed by an error yields one text and one restart.
        if (m_reportedGeneration >= n)
            return;
        if (terminal)
            m_reportedGeneration = n;
    }
    if (result) {
        const QString text = result->text;
        {
            std::lock_guard lock(m_mutex);
            // Even a partial result clears both counts, so only errors with no text between them
            // add up.
            m_consecutiveErrors = 0;
            m_errorsInARow = 0;
            m_lastText = text;
        }
        klog("%s %s: %s", qPrintable(label()), result->isFinal ? "final" : "partial",
             qUtf8Printable(loggedText(text)));
        if (!result->isFinal) {
            if (onPartial)
                onPartial(text);
            return;
        }
        // An empty final result reports nothing, but the next request still begins.
        if (!text.isEmpty() && onFinal)
            onFinal(text);
        scheduleRestart(n, 0);
        return;
    }
    if (!error)
        return;
    QString lastText;
    {
        std::lock_guard lock(m_mutex);
        lastText = m_lastText;
    }
    if (!lastText.isEmpty() && onFinal)
        onFinal(lastText);
    scheduleRestart(n, handleError(*error, onDevice));
}

void StreamTranscriber::scheduleRestart(int n, qint64 delayMs) {
    {
        std::lock_guard lock(m_mutex);
        // Only the newest request may start a successor.
        if (!m_running || m_generation != n)
            return;
    }
    if (delayMs <= 0) {
        beginRequest();
        return;
    }
    std::weak_ptr<StreamTranscriber> weak = weak_from_this();
    Clock::instance().schedule(delayMs, nullptr, [weak] {
        if (auto transcriber = weak.lock())
            transcriber->beginRequest();
    });
}

qint64 StreamTranscriber::handleError(const RecognitionError& error, bool onDevice) {
    Line line;
    line.log = QStringLiteral("%1 recognizer error %2 %3 (onDevice=%4): %5")
                   .arg(label(), error.domain)
                   .arg(error.code)
                   .arg(onDevice ? 1 : 0)
                   .arg(error.description);
    qint64 delay = 0;
    bool switched = false;
    const bool silent = isSilentError(error);
    {
        std::lock_guard lock(m_mutex);
        ++m_errorsInARow;
        delay = restartDelayMs(m_errorsInARow);
        if (!silent) {
            ++m_consecutiveErrors;
            // The first counted error only raises the count; the second switches if its request
            // was on-device. Silent errors in between neither add to the count nor reset it.
            // m_useOnDevice is not set back, so later requests stay with the server.
            if (m_consecutiveErrors >= 2 && onDevice && m_recognizer->supportsServerRecognition()) {
                switched = true;
                m_useOnDevice = false;
                m_consecutiveErrors = 0;
            }
        }
    }
    if (!silent) {
        line.status = label() + QStringLiteral(": ") + error.description + QStringLiteral(" [") +
                      error.domain + QLatin1Char(' ') + QString::number(error.code) + QLatin1Char(']') +
                      (switched ? switchingNote() : QString());
    }
    emitLine(std::move(line));
    return delay;
}

void StreamTranscriber::emitLine(Line line) {
    bool now = false;
    qint64 waitMs = 0;
    {
        std::lock_guard lock(m_mutex);
        const qint64 at = Clock::instance().monotonicMs();
        // A waiting line holds back later ones even when the second has passed, so an older line
        // is never written after a newer one.
        if (!m_pendingLine && (!m_lastLineAt || at - *m_lastLineAt >= errorLineIntervalMs)) {
            m_lastLineAt = at;
            now = true;
        } else {
            if (m_pendingLine) {
                // Only the latest line waits; a status line is never replaced by a silent
                // one, and the switching note is never lost.
                if (!line.status) {
                    // The newer log text replaces the waiting one, while the older status
                    // survives.
                    line.status = m_pendingLine->status;
                } else if (m_pendingLine->status && m_pendingLine->status->endsWith(switchingNote()) &&
                           !line.status->endsWith(switchingNote())) {
                    *line.status += switchingNote();
                }
            }
            m_pendingLine = std::move(line);
            if (!m_flushScheduled) {
                m_flushScheduled = true;
                // With the last line at 1000 ms and this one at 1400, the wait is 600 ms. Another
                // at 1700 only replaces the waiting line, since its flush is already scheduled.
                waitMs = m_lastLineAt ? std::max<qint64>(0, *m_lastLineAt + errorLineIntervalMs - at) : 0;
            } else {
                return;
            }
        }
    }
    if (now) {
        klog("%s", qPrintable(line.log));
        if (line.status && onError)
            onError(*line.status);
        return;
    }
    std::weak_ptr<StreamTranscriber> weak = weak_from_this();
    Clock::instance().schedule(waitMs, nullptr, [weak] {
        if (auto transcriber = weak.lock())
            transcriber->flushLine();
    });
}

void StreamTranscriber::flushLine() {
    std::optional<Line> line;
    {
        std::lock_guard lock(m_mutex);
        m_flushScheduled = false;
        line = std::move(m_pendingLine);
        // An optional that was moved from still holds a value; without the reset, emitLine() would
        // see a line waiting.
        m_pendingLine.reset();
        if (!line)
            return;
        m_lastLineAt = Clock::instance().monotonicMs();
    }
    klog("%s", qPrintable(line->log));
    if (line->status && onError)
        onError(*line->status);
}

void StreamTranscriber::stop() {
    std::shared_ptr<RecognitionTask> task;
    {
        std::lock_guard lock(m_mutex);
        // A result that still arrives after this is passed on, but scheduleRestart() begins no new
        // request.
        m_running = false;
        if (m_request) {
            m_request->endAudio();
            m_request.reset();
        }
        task = std::move(m_task);
        m_task.reset();
    }
    // Called without the lock, which handleResult() needs if a result arrives during the call.
    if (task)
        task->finish();
}
