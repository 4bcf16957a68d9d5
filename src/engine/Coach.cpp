#include "engine/Coach.h"

#include "engine/AnswerProvider.h"
#include "engine/AnswerStream.h"
#include "engine/BackendProvider.h"
#include "engine/PrompterText.h"
#include "model/TextNormal.h"
#include "model/Words.h"
#include "platform/Clock.h"
#include "platform/Detach.h"
#include "platform/Log.h"
#include "platform/NetworkError.h"
#include "platform/Publish.h"
#include "service/Account.h"
#include "service/AccountError.h"

#include <QScopeGuard>
#include <QSet>
#include <algorithm>

// ---- the answer engine ----

QDateTime Coach::distantPast() {
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

Coach::Coach(QObject* parent)
    : QObject(parent)
    , m_provider(std::make_shared<BackendProvider>())
    , m_feedbackId(QUuid::createUuid())
    , m_sessionStarted(distantPast())
    , m_questionAskedAt(distantPast())
    , m_lastPanelTurn(distantPast())
    , m_lastPanelHeard(distantPast()) {}

Coach::~Coach() {
    // Silences and aborts a running answer; nothing is reported for it.
    m_stream.reset();
}

void Coach::setProvider(std::shared_ptr<AnswerProvider> provider) {
    m_provider = provider ? std::move(provider) : std::make_shared<BackendProvider>();
}

bool Coach::isGenerating() const {
    return m_stream && m_stream->isRunning();
}

QString Coach::normalizedQuestion(const QString& text) {
    return normalizedWords(text).join(QLatin1Char(' '));
}

bool Coach::similarToAnswered(const QString& question) const {
    return m_generatedFor && isSimilar(normalizedQuestion(question), *m_generatedFor);
}

bool Coach::continuesQuestion() const {
    return !m_questionParts.isEmpty() && !m_youSpokeSinceQuestion &&
           secondsBetween(m_lastPanelTurn, Clock::instance().now()) < m_continuationWindow;
}

QStringList Coach::carriedParts() const {
    if (!continuesQuestion())
        return {};
    // Walked back from the latest part: what fits is what can still lead into one question.
    QStringList carried;
    int words = 0;
    for (auto part = m_questionParts.crbegin(); part != m_questionParts.crend(); ++part) {
        const int count = wordCount(*part);
        if (words + count <= longestLeadInWords) {
            carried.prepend(*part);
            words += count;
            continue;
        }
        // Of a longer turn, only its last sentence can still lead into the question.
        const QStringList sentences = sentencesOf(*part);
        if (sentences.size() > 1 && words + wordCount(sentences.last()) <= longestLeadInWords)
            carried.prepend(sentences.last());
        break;
    }
    return carried;
}

QStringList Coach::carriedIntoTurn() const {
    return m_turnCarry ? *m_turnCarry : carriedParts();
}

void Coach::appendHistory(Speaker speaker, const QString& text) {
    // A turn without words tells the service nothing and would reach it as an empty turn.
    if (text.trimmed().isEmpty())
        return;
    AnswerRequest::Turn turn;
    turn.speaker = speaker;
    turn.text = text;
    m_history.append(turn);
    if (m_history.size() > maxHistory)
        m_history.remove(0, m_history.size() - maxHistory);
}

// ---- listening ----

void Coach::heard(Speaker speaker, const QString& text) {
    if (speaker == Speaker::me) {
        m_spokenPartial = text;
        updateCurrentLine();
        return;
    }
    m_panelPartial = text;
    m_lastPanelHeard = Clock::instance().now();
    // Blanks after the question mark still end the question; a line break does not.
    const QString trimmed = trimSpaces(text);
    if (trimmed.isEmpty() || !hasQuestionMark(trimmed.right(1)))
        return;
    checkQuestionMark(text);
}

void Coach::checkQuestionMark(const QString& text) {
    // The transcriber often revises the end of a sentence; only a question mark that
    // survives the settle time counts. Each check re-reads what the interviewers are saying
    // now, so a newer text, or the end of the turn, makes it come to nothing.
    QPointer<Coach> self(this);
    Clock::instance().schedule(questionMarkSettleMs, this, [self, text] {
        if (!self || self->m_panelPartial != text)
            return;
        self->considerQuestion(text, triggerQuestionMark);
    });
}

void Coach::considerQuestion(const QString& text, const QString& trigger) {
    const QStringList carried = carriedIntoTurn();
    const QString question = (carried + QStringList{text}).join(QLatin1Char(' '));
    const bool qualifies = hasQuestionMark(question) || wordCount(question) >= 6;
    if (!qualifies || coveredByPress(question) || answeredInTurn(question, text))
        return;
    answer(question, std::nullopt, trigger);
    // The turn's later answers and its end go on from this decision, also once the window
    // has closed: judged again, the same speech could make another question.
    m_turnCarry = carried;
    m_turnAnswer = TurnAnswer{carried, text, trigger};
}

bool Coach::answeredAtPause(const QString& heard) const {
    return m_turnAnswer && m_turnAnswer->trigger == triggerPause && m_turnAnswer->heard == heard;
}

void Coach::takeReading(const QString& heard, const QString& reading) {
    if (answeredAtPause(heard))
        readAnsweredAs(reading);
}

void Coach::readAnsweredAs(const QString& reading) {
    const QString answered =
        (m_turnAnswer->carried + QStringList{m_turnAnswer->heard}).join(QLatin1Char(' '));
    const QString question = (m_turnAnswer->carried + QStringList{reading}).join(QLatin1Char(' '));
    m_turnAnswer->heard = reading;
    m_generatedFor = normalizedQuestion(question);
    // The answer goes on; only its question reads as the recognizer finally heard it, which
    // is what the transcript and the answer log keep.
    if (m_suggestion && m_suggestion->question == answered) {
        Suggestion renamed = *m_suggestion;
        renamed.question = question;
        setSuggestion(renamed);
    }
    // A recognizer far behind the audio reads the pause only after the answer has finished:
    // its log entry, which the session saves, reads so too.
    if (!m_answerLog.isEmpty() && m_answerLog.last().at == m_generation.startedAt &&
        m_answerLog.last().question == answered)
        m_answerLog.last().question = question;
}

bool Coach::answeredInTurn(const QString& question, const QString& text) const {
    // Text that goes on from what was answered in this turn is judged by what it adds alone:
    // the whole may read as another question even when the words added are only a tail.
    // The recognizer revises what it first read, so text that does not go on from it word for
    // word adds what stands past as many words as were answered.
    if (m_turnAnswer) {
        QString added;
        if (text.startsWith(m_turnAnswer->heard)) {
            added = text.mid(m_turnAnswer->heard.size());
        } else {
            const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            added = words.mid(wordCount(m_turnAnswer->heard)).join(QLatin1Char(' '));
        }
        const bool asks = hasQuestionMark(added) && normalizedWordCount(added) > 0;
        return !asks && wordCount(added) < 6;
    }
    return similarToAnswered(question);
}

void Coach::turnEnded(Speaker speaker, const QString& text) {
    if (speaker == Speaker::me) {
        if (canonicallyEqual(text, m_lastMeTurn))
            return;
        m_lastMeTurn = text;
    }
    appendHistory(speaker, text);

    if (speaker == Speaker::me) {
        m_youSpokeSinceQuestion = true;
        if (m_suggestion)
            m_spokenTurns.append(text);
        m_spokenPartial.clear();
        updateCurrentLine();
        return;
    }

    // The turn answered while it was open ends here, and with it what it carried over.
    const auto turnOver = qScopeGuard([this] {
        m_turnAnswer.reset();
        m_turnCarry.reset();
    });
    // What it carries over was decided at its first answer; otherwise it is judged now,
    // against the previous turn's end, before that moves.
    const QStringList carried = carriedIntoTurn();
    const bool continuation = !carried.isEmpty();
    const QDateTime now = Clock::instance().now();
    m_lastPanelTurn = now;
    m_lastPanelHeard = now;
    m_panelPartial.clear();

    const bool hasMark = hasQuestionMark(text);
    const int words = wordCount(text);
    if (continuation) {
        // "Right.", "Okay, so": remarks between the parts of a question.
        if (words <= 2 && !hasMark)
            return;
        m_questionParts = carried + QStringList{text};
    } else {
        if (!hasMark && words < 6)
            return;
        m_questionParts = QStringList{text};
        m_youSpokeSinceQuestion = false;
    }

    const QString question = m_questionParts.join(QLatin1Char(' '));
    const bool covered = coveredByPress(question);
    m_pressed.reset();
    if (covered)
        return;
    if (answeredInTurn(question, text)) {
        // The recognizer's last reading of the turn may still revise the words answered
        // while it was open: the answer keeps the question as the turn is saved.
        if (m_turnAnswer)
            readAnsweredAs(text);
        return;
    }
    answer(question, std::nullopt, triggerTurnEnd);
}

void Coach::answerNow() {
    const QString partial = m_panelPartial.trimmed();
    const QStringList carried = carriedIntoTurn();
    const QStringList parts = partial.isEmpty() ? m_questionParts : carried + QStringList{partial};
    const QString question = parts.join(QLatin1Char(' ')).trimmed();
    if (question.isEmpty())
        return;
    m_pressed = normalizedWords(question);
    // Pressing again for the answered question only retries a failed answer.
    if (similarToAnswered(question) && !(m_suggestion && m_suggestion->error))
        return;
    answer(question, std::nullopt, triggerButton);
    // The open turn's end is then judged with what the press carried over.
    if (!partial.isEmpty())
        m_turnCarry = carried;
}

bool Coach::coveredByPress(const QString& question) const {
    if (!m_pressed || m_pressed->isEmpty())
        return false;
    const QStringList words = normalizedWords(question);
    const QSet<QString> pressedSet(m_pressed->cbegin(), m_pressed->cend());
    const QSet<QString> questionSet(words.cbegin(), words.cend());
    qsizetype found = 0;
    for (const QString& word : pressedSet)
        if (questionSet.contains(word))
            ++found;
    const bool mostlyPressed = double(found) / double(pressedSet.size()) >= 0.8;
    return mostlyPressed && words.size() - m_pressed->size() < 7;
}

// ---- answering ----

QList<AnswerRequest::UsedPair> Coach::usedAnswers(const QString& question, const QString& normalized,
                                                  const std::optional<QString>& avoid) const {
    // The service reads only the last pairs, so the log (which spans every session of the
    // process) is read from its end and no further than needed.
    const qsizetype wanted = avoid ? AnswerRequest::maxUsed - 1 : AnswerRequest::maxUsed;
    QList<AnswerRequest::UsedPair> used;
    for (auto entry = m_answerLog.crbegin(); entry != m_answerLog.crend() && used.size() < wanted; ++entry) {
        if (entry->at < m_sessionStarted)
            continue;
        if (avoid ? canonicallyEqual(entry->text, *avoid)
                  : isSimilar(normalizedQuestion(entry->question), normalized))
            continue;
        AnswerRequest::UsedPair pair;
        pair.question = entry->question;
        pair.answer = entry->text;
        used.append(pair);
    }
    std::reverse(used.begin(), used.end());
    if (avoid) {
        // The answer to replace goes last, where the service looks for it.
        AnswerRequest::UsedPair pair;
        pair.question = question;
        pair.answer = *avoid;
        used.append(pair);
    }
    return used;
}

void Coach::answer(const QString& question, const std::optional<QString>& avoid, const QString& trigger) {
    stopGeneration();
    m_turnAnswer.reset();
    const QDateTime now = Clock::instance().now();
    const QString normalized = normalizedQuestion(question);
    // A rewrite, a different example or the same question again keeps the first ask time.
    if (!m_generatedFor || !isSimilar(*m_generatedFor, normalized))
        m_questionAskedAt = now;

    const bool signedIn = Account::shared().isSignedIn();
    Suggestion next;
    next.question = question;
    next.isStreaming = signedIn;
    if (m_suggestion && !m_suggestion->error && !m_suggestion->text.isEmpty()) {
        next.text = m_suggestion->text;
        next.replacing = true;
    }
    if (!signedIn)
        next.error = AccountError::notSignedIn().description();
    setSuggestion(next);
    setRating(std::nullopt);
    setRatingReason(QString());
    m_feedbackId = QUuid::createUuid();
    m_feedbackSessionId.reset();
    m_generatedFor = normalized;
    m_spokenTurns.clear();
    m_spokenPartial.clear();
    setCurrentLine(0);

    klog("coach: answering (%s) %s", qUtf8Printable(trigger), qUtf8Printable(loggedText(question)));
    if (!signedIn)
        return;

    setProviderName(serviceProviderName);

    AnswerRequest request;
    request.question = question;
    request.history = m_history;
    request.setup = m_setup;
    request.used = usedAnswers(question, normalized, avoid);
    request.different = avoid.has_value();
    request.followUp = m_followUpQuestion && *m_followUpQuestion == normalized;

    const bool waitTrigger = trigger == triggerQuestionMark || trigger == triggerPause ||
                             trigger == triggerTurnEnd || trigger == triggerButton;
    Generation generation;
    generation.number = ++m_generationCounter;
    generation.providerName = serviceProviderName;
    generation.startedAt = now;
    generation.lastPanelHeard = m_lastPanelHeard;
    generation.askedAt = m_questionAskedAt;
    generation.trigger = trigger;
    generation.measuresWait = waitTrigger && m_lastPanelHeard.msecsTo(now) < waitWindowMs;
    m_generation = generation;

    m_stream = m_provider->stream(request);
    const quint64 number = generation.number;
    AnswerStream* stream = m_stream.get();
    connect(stream, &AnswerStream::word, this,
            [this, number](const QString& chunk) { onWord(number, chunk); });
    connect(stream, &AnswerStream::finished, this, [this, number] { onFinished(number); });
    connect(stream, &AnswerStream::failed, this,
            [this, number](const QString& description) { onFailed(number, description); });
}

void Coach::stopGeneration() {
    m_generation = Generation();
    if (!m_stream)
        return;
    // Cancelling is silent: nothing more arrives from it, not even an error.
    m_stream->cancel();
    // Deleted later: this may run inside one of the stream's own signals.
    m_stream.release()->deleteLater();
}

void Coach::onWord(quint64 number, const QString& chunk) {
    if (number != m_generation.number || !isGenerating())
        return;
    if (!m_generation.gotWord) {
        m_generation.gotWord = true;
        const QDateTime now = Clock::instance().now();
        m_generation.firstWordMs = m_generation.startedAt.msecsTo(now);
        if (m_generation.measuresWait)
            m_generation.waitMs = m_generation.lastPanelHeard.msecsTo(now);
        klog("coach: first words after %lld ms (%s)", static_cast<long long>(*m_generation.firstWordMs),
             qUtf8Printable(m_generation.providerName));
        if (m_suggestion && m_suggestion->replacing) {
            m_suggestion->text.clear();
            m_suggestion->replacing = false;
            // What the user said was read from the answer just replaced.
            m_spokenTurns.clear();
            m_spokenPartial.clear();
        }
    }
    if (!m_suggestion)
        return;
    m_suggestion->text += chunk;
    Q_EMIT suggestionChanged();
}

void Coach::onFinished(quint64 number) {
    if (number != m_generation.number)
        return;
    // A copy: whoever watches the suggestion may start the next answer right away.
    const Generation generation = m_generation;
    const double ms = double(generation.startedAt.msecsTo(Clock::instance().now()));
    if (!m_suggestion)
        return;
    Suggestion done = *m_suggestion;
    done.isStreaming = false;
    if (!generation.gotWord || done.text.trimmed().isEmpty()) {
        // An answer without a single word: the previous answer, if still shown, must not
        // pass for the answer to this question, nor be logged under it; and the user must see
        // that nothing more is coming.
        done.text.clear();
        done.replacing = false;
        done.error = noAnswerError;
        setSuggestion(done);
        klog("coach: no words after %.0f ms", ms);
        return;
    }
    setSuggestion(done);
    if (number == m_generation.number)
        updateCurrentLine();

    SavedSession::Answer entry;
    entry.question = done.question;
    entry.text = done.text;
    entry.at = generation.startedAt;
    entry.askedAt = generation.askedAt;
    entry.trigger = generation.trigger;
    entry.firstWordMs = generation.firstWordMs;
    entry.waitMs = generation.waitMs;
    m_answerLog.append(entry);
    klog("coach: done after %.0f ms", ms);
    Q_EMIT answerLogged(entry);
}

void Coach::onFailed(quint64 number, const QString& description) {
    if (number != m_generation.number || !m_stream)
        return;
    // A cancellation is never the user's business.
    try {
        if (const std::exception_ptr error = m_stream->error())
            std::rethrow_exception(error);
    } catch (const NetworkError& error) {
        if (error.code() == QNetworkReply::OperationCanceledError && !error.timedOut())
            return;
    } catch (...) {
    }
    if (m_suggestion) {
        Suggestion failed = *m_suggestion;
        failed.isStreaming = false;
        failed.replacing = false;
        failed.text.clear();
        failed.error = description;
        setSuggestion(failed);
    }
    klog("coach error: %s", qUtf8Printable(description));
}

void Coach::rewrite() {
    if (!m_suggestion)
        return;
    const QString question = m_suggestion->question;
    answer(question, std::nullopt, triggerRewrite);
}

void Coach::differentExample() {
    if (!m_suggestion || m_suggestion->error || m_suggestion->text.isEmpty())
        return;
    const QString question = m_suggestion->question;
    const std::optional<QString> avoid = m_suggestion->text;
    answer(question, avoid, triggerDifferent);
}

void Coach::answerMockQuestion(const QString& question, bool followUp) {
    if (followUp)
        m_followUpQuestion = normalizedQuestion(question);
    else
        m_followUpQuestion.reset();
    appendHistory(Speaker::them, question);
    m_questionParts = QStringList{question};
    m_lastPanelTurn = Clock::instance().now();
    m_youSpokeSinceQuestion = false;
    m_turnCarry.reset();
    answer(question, std::nullopt, triggerMock);
}

void Coach::reset() {
    stopGeneration();
    m_turnAnswer.reset();
    setSuggestion(std::nullopt);
    m_generatedFor.reset();
    m_spokenTurns.clear();
    m_spokenPartial.clear();
    setCurrentLine(0);
}

void Coach::clear() {
    reset();
    m_history.clear();
    m_questionParts.clear();
    m_turnCarry.reset();
    m_youSpokeSinceQuestion = false;
    // A press, a partial text or a turn time left from the previous session would suppress
    // or join the first question of the next one.
    m_pressed.reset();
    m_panelPartial.clear();
    m_lastMeTurn.clear();
    m_lastPanelTurn = distantPast();
    m_lastPanelHeard = distantPast();
}

QList<SavedSession::Answer> Coach::answersSince(const QDateTime& start) const {
    QList<SavedSession::Answer> answers;
    for (const SavedSession::Answer& entry : m_answerLog)
        if (entry.at >= start)
            answers.append(entry);
    return answers;
}

// ---- read-along ----

void Coach::updateCurrentLine() {
    // While a replacement has produced nothing, the text shown is the old answer.
    if (!m_suggestion || m_suggestion->text.isEmpty() || m_suggestion->replacing)
        return;
    QStringList spoken = m_spokenTurns;
    spoken.append(m_spokenPartial);
    const PrompterText prompter = prompterLines(m_suggestion->text);
    const int position = readAlongPosition(spoken.join(QLatin1Char(' ')), prompter);
    const int line = lineIndex(position, prompter.lines, prompter.lineEnds);
    if (line > m_currentLine)
        setCurrentLine(line);
}

std::optional<int> Coach::highlightedLine() const {
    if (!m_suggestion || m_suggestion->text.isEmpty() || m_suggestion->error || m_suggestion->replacing)
        return std::nullopt;
    // Headings and bullets are glanced at, not read aloud line by line.
    if (m_setup.structure == SessionSetup::Structure::points)
        return std::nullopt;
    return m_currentLine;
}

// ---- rating ----

void Coach::rate(int value, const QString& reason) {
    // Only a finished answer can be rated.
    if (!m_suggestion || m_suggestion->isStreaming || m_suggestion->error || m_suggestion->text.isEmpty())
        return;
    const QUuid id = m_feedbackId;
    const QString idText = id.toString(QUuid::WithoutBraces).toLower();
    if (!m_feedbackSessionId)
        m_feedbackSessionId = Account::shared().currentSessionId();
    FeedbackCall call;
    call.sessionId = m_feedbackSessionId;
    if (m_rating == value && canonicallyEqual(m_ratingReason, reason)) {
        setRating(std::nullopt);
        setRatingReason(QString());
        call.path = QStringLiteral("api/answer-feedback/") + idText;
        call.method = "DELETE";
    } else {
        setRating(value);
        setRatingReason(reason);
        QJsonObject body;
        body.insert(QStringLiteral("id"), idText);
        body.insert(QStringLiteral("question"), m_suggestion->question);
        body.insert(QStringLiteral("answer"), m_suggestion->text);
        body.insert(QStringLiteral("rating"), value);
        body.insert(QStringLiteral("reason"), reason);
        if (m_setup.roleId)
            body.insert(QStringLiteral("roleId"), m_setup.roleId->toString(QUuid::WithoutBraces).toLower());
        call.path = QStringLiteral("api/answer-feedback");
        call.method = "POST";
        call.body = body;
        call.isPost = true;
        call.value = value;
        call.reason = reason;
    }
    sendFeedback(id, call);
}

void Coach::sendFeedback(const QUuid& id, const FeedbackCall& call) {
    // The calls for one answer go out one after the other: a withdrawal that overtook its
    // own post would leave the service holding the rating the user took back.
    const auto queue = m_feedbackQueues.find(id);
    if (queue != m_feedbackQueues.end()) {
        queue->append(call);
        return;
    }
    m_feedbackQueues.insert(id, QList<FeedbackCall>());
    detach(this, drainFeedback(QPointer<Coach>(this), id, call));
}

void Coach::feedbackPostFailed(const QUuid& id, int value, const QString& reason) {
    // Shown as unrated again, unless the user has moved on to another answer or rating.
    if (m_feedbackId != id || m_rating != value || !canonicallyEqual(m_ratingReason, reason))
        return;
    setRating(std::nullopt);
    setRatingReason(QString());
}

QCoro::Task<void> Coach::drainFeedback(QPointer<Coach> coach, QUuid id, FeedbackCall first) {
    FeedbackCall call = first;
    for (;;) {
        std::optional<QString> failure;
        try {
            const QString path = call.path;
            const QByteArray method = call.method;
            const std::optional<QJsonObject> body = call.body;
            const std::optional<QUuid> sessionId = call.sessionId;
            co_await sendFeedbackRequest(path, method, body, sessionId);
        } catch (const std::exception& error) {
            failure = describe(error);
        } catch (...) {
            failure = QStringLiteral("Unknown error.");
        }
        if (failure && call.isPost) {
            klog("feedback failed: %s", qUtf8Printable(*failure));
            if (coach)
                coach->feedbackPostFailed(id, call.value, call.reason);
        }
        if (!coach)
            co_return;
        const auto queue = coach->m_feedbackQueues.find(id);
        if (queue == coach->m_feedbackQueues.end())
            co_return;
        if (queue->isEmpty()) {
            coach->m_feedbackQueues.erase(queue);
            co_return;
        }
        call = queue->takeFirst();
    }
}

QCoro::Task<void> Coach::sendFeedbackRequest(QString path, QByteArray method, std::optional<QJsonObject> body,
                                             std::optional<QUuid> sessionId) {
    std::optional<QJsonValue> payload;
    if (body)
        payload = QJsonValue(*body);
    ServiceRequest request = co_await Account::shared().authorizedRequest(path, method, payload, sessionId);
    co_await Account::shared().send(request);
}

// ---- published state ----

void Coach::setSuggestion(const std::optional<Suggestion>& suggestion) {
    publish(this, m_suggestion, suggestion, &Coach::suggestionChanged);
}

void Coach::setProviderName(const QString& name) {
    publish(this, m_providerName, name, &Coach::providerNameChanged);
}

void Coach::setCurrentLine(int line) {
    publish(this, m_currentLine, line, &Coach::currentLineChanged);
}

void Coach::setRating(const std::optional<int>& rating) {
    publish(this, m_rating, rating, &Coach::ratingChanged);
}

void Coach::setRatingReason(const QString& reason) {
    publish(this, m_ratingReason, reason, &Coach::ratingReasonChanged);
}

void Coach::setSetup(const SessionSetup& setup) {
    publish(this, m_setup, setup, &Coach::setupChanged);
}
