/*
 * Runs a mock interview one question at a time. Each question is put into the transcript through
 * the turn hand-off, given to the coach to answer and, if the setup says so, read aloud. next()
 * either requests a follow-up from the service or advances, with at most one follow-up per
 * question, until finished() is emitted after the last. The follow-up wait runs in detached
 * coroutines, so the session id and a generation number decide whether its outcome still applies.
 */
#include "engine/MockInterview.h"

#include "engine/Coach.h"
#include "engine/QuestionSpeaker.h"
#include "engine/TurnHandOff.h"
#include "model/Error.h"
#include "model/TextNormal.h"
#include "model/ValueText.h"
#include "model/Words.h"
#include "platform/Clock.h"
#include "platform/Detach.h"
#include "platform/Log.h"
#include "platform/Publish.h"
#include "platform/SharedResult.h"
#include "service/Account.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Without a setup only the question and answer are sent; roleId and provider are left out when
// unset rather than sent as null.
std::optional<QJsonValue> followUpBody(const QString& question, const QString& answer,
                                       const std::optional<SessionSetup>& setup) {
    QJsonObject body;
    body.insert(QStringLiteral("question"), question);
    body.insert(QStringLiteral("answer"), answer);
    if (setup) {
        body.insert(QStringLiteral("english"), rawValue(setup->english));
        if (setup->roleId)
            body.insert(QStringLiteral("roleId"), uuidLower(*setup->roleId));
        if (setup->provider)
            body.insert(QStringLiteral("provider"), *setup->provider);
    }
    return QJsonValue(body);
}

// Gives up waiting for a follow-up after its time limit: the result becomes "none".
Clock::TimerId armFollowUpLimit(SharedResult<std::optional<QString>> result) {
    // The timer and the request hold copies of one shared result, and whichever completes it first
    // wins. Both check isDone() first, so it is completed once.
    return Clock::instance().schedule(MockInterview::followUpTimeoutMs, nullptr, [result]() mutable {
        if (result.isDone())
            return;
        klog("follow-up: no reply within %lld s", MockInterview::followUpTimeoutMs / 1000);
        result.complete(std::nullopt);
    });
}

// Empty text counts as blank too, so an empty follow-up is treated like none.
bool isBlank(const QString& text) {
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

} // namespace

// A missing or null "followUp" is a valid reply meaning none, while a number or an object there
// throws. requestFollowUp catches that and also ends up with none.
MockInterview::Reply MockInterview::Reply::fromJson(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw JsonError(QStringLiteral("The follow-up reply is not a JSON object."));
    const QJsonValue value = document.object().value(QStringLiteral("followUp"));
    Reply reply;
    if (value.isString())
        reply.followUp = nfc(value.toString());
    else if (!value.isUndefined() && !value.isNull())
        throw JsonError(QStringLiteral("The follow-up reply's \"followUp\" is not text."));
    return reply;
}

MockInterview::MockInterview(Coach& coach, TurnHandOff& handOff, QObject* parent)
    : QObject(parent)
    , m_coach(coach)
    , m_handOff(handOff)
    , m_questionSpeaker(new QuestionSpeaker(this)) {}

// ---- the flow ----

void MockInterview::begin(QUuid sessionId) {
    // The session id is set and the index and follow-up flag are reset before the first question
    // is presented, so nothing left from an earlier session steers this one.
    const SessionSetup setup = m_coach.setup();
    m_sessionId = sessionId;
    if (setup.readQuestionsAloud)
        m_questionSpeaker->prefetch(setup.questionList(), setup.english);
    setQuestionIndex(0);
    setFollowUp(false);
    presentQuestion();
}

// Can be called while a question is being read or a follow-up is awaited: it also lifts the
// microphone mute, through setSpeakingQuestion(false).
void MockInterview::end() {
    // A follow-up still on its way belongs to this session and is dropped when it comes.
    ++m_followUpGeneration;
    m_sessionId.reset();
    m_questionSpeaker->reset();
    setSpeakingQuestion(false);
    setPreparingFollowUp(false);
    setFollowUp(false);
}

void MockInterview::presentQuestion() {
    const SessionSetup setup = m_coach.setup();
    const QStringList questions = setup.questionList();
    // The list is read anew at every step; one that shrank under the index has no question.
    if (m_questionIndex < 0 || m_questionIndex >= questions.size()) {
        klog("mock: no question %d of %lld", m_questionIndex + 1, qlonglong(questions.size()));
        return;
    }
    const QString question = questions.at(m_questionIndex);
    m_currentQuestion = question;
    m_handOff.appendFinished(Speaker::them, question);
    m_coach.answerMockQuestion(question, false);
    Q_EMIT statusReported(QStringLiteral("Question %1 of %2").arg(m_questionIndex + 1).arg(questions.size()));
    if (setup.readQuestionsAloud)
        speakQuestion(question);
}

// Searches backwards for the latest segment of the other side, which is where presentQuestion and
// presentFollowUp put their text, and joins the user's segments after it. With them "Q1", me "A",
// me "B" the result is "A B"; without any segment of the other side it is empty.
QString MockInterview::answerSinceQuestion() const {
    const QList<Segment>& segments = m_handOff.segments();
    qsizetype question = -1;
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        if (segments.at(i).speaker == Speaker::them) {
            question = i;
            break;
        }
    }
    if (question < 0)
        return QString();
    QStringList texts;
    for (qsizetype i = question + 1; i < segments.size(); ++i)
        if (segments.at(i).speaker == Speaker::me)
            texts.append(segments.at(i).text);
    return texts.join(QLatin1Char(' '));
}

void MockInterview::next() {
    // Ignores presses outside a session and while a follow-up is being prepared, so one question
    // cannot start two requests.
    if (!m_sessionId || m_isPreparingFollowUp)
        return;
    m_handOff.closeTurnForNextQuestion();

    const SessionSetup setup = m_coach.setup();
    // When the current question is itself a follow-up, this is skipped and the interview moves on.
    if (setup.followUps && !m_isFollowUp) {
        const QString question = m_currentQuestion;
        const QString answer = answerSinceQuestion();
        setPreparingFollowUp(true);
        Q_EMIT statusReported(QStringLiteral("Thinking of a follow-up…"));
        // The question, answer and setup are passed as they are now, so later changes do not alter
        // this request. The raised generation makes any earlier step stale.
        detach(this, followUpStep(QPointer<MockInterview>(this), *m_sessionId, ++m_followUpGeneration,
                                  question, answer, setup));
        return;
    }
    advance();
}

// The parameters are taken by value because the coroutine outlives its caller's variables; self is
// a QPointer because the object may be destroyed during the wait.
QCoro::Task<void> MockInterview::followUpStep(QPointer<MockInterview> self, QUuid sessionId,
                                              quint64 generation, QString question, QString answer,
                                              std::optional<SessionSetup> setup) {
    SharedResult<std::optional<QString>> result;
    const Clock::TimerId limit = armFollowUpLimit(result);
    // Runs separately so that the wait below can end at the time limit even if the request is
    // still going. A reply after that finds the result done and is dropped.
    detach(self.data(), runFollowUpRequest(result, question, answer, setup));
    const std::optional<QString> followUp = co_await result;
    Clock::instance().cancel(limit);

    // A reply for a session that has stopped (or for an older request) is dropped.
    if (!self || self->m_sessionId != sessionId || self->m_followUpGeneration != generation)
        co_return;
    // Cleared only after the checks above, so a stale step cannot end the preparing state of a
    // newer one.
    self->setPreparingFollowUp(false);
    if (followUp && !isBlank(*followUp))
        self->presentFollowUp(*followUp);
    else
        self->advance();
}

QCoro::Task<void> MockInterview::runFollowUpRequest(SharedResult<std::optional<QString>> result,
                                                    QString question, QString answer,
                                                    std::optional<SessionSetup> setup) {
    std::optional<QString> followUp = co_await requestFollowUp(question, answer, setup);
    if (!result.isDone())
        result.complete(followUp);
}

QCoro::Task<std::optional<QString>> MockInterview::requestFollowUp(QString question, QString answer,
                                                                   std::optional<SessionSetup> setup) {
    // An answer with too few words is not sent to the service at all, and the interview advances.
    if (spaceSeparatedWordCount(answer) < followUpMinWords)
        co_return std::nullopt;
    const QString path = QStringLiteral("api/follow-up");
    const std::optional<QJsonValue> body = followUpBody(question, answer, setup);
    const QByteArray method("POST");
    std::optional<QString> followUp;
    try {
        ServiceRequest request = co_await Account::shared().authorizedRequest(path, method, body);
        // Qt restarts this timeout whenever data moves, and it covers only this transfer. The
        // limit on the whole wait, authorization included, is the timer from armFollowUpLimit.
        request.request.setTransferTimeout(int(followUpTimeoutMs));
        const QByteArray reply = co_await Account::shared().send(std::move(request));
        followUp = Reply::fromJson(reply).followUp;
    } catch (...) {
        // Any failure is the same as no follow-up: the interview moves on.
        followUp.reset();
    }
    co_return followUp;
}

// The question index stays the same. Only the transcript gets the "Follow-up: " prefix; the coach
// and the speaker receive the bare text.
void MockInterview::presentFollowUp(const QString& text) {
    const SessionSetup setup = m_coach.setup();
    setFollowUp(true);
    m_currentQuestion = text;
    m_handOff.appendFinished(Speaker::them, QStringLiteral("Follow-up: ") + text);
    m_coach.answerMockQuestion(text, true);
    Q_EMIT statusReported(QStringLiteral("Follow-up to question %1").arg(m_questionIndex + 1));
    if (setup.readQuestionsAloud)
        speakQuestion(text);
}

void MockInterview::advance() {
    // Cleared first, because next() would otherwise take the new question for a follow-up and not
    // request one for it.
    setFollowUp(false);
    const qsizetype count = m_coach.setup().questionList().size();
    // The count is read anew, so a shortened list also ends the mock here. With three questions,
    // index 2 gives 3 >= 3 and finishes, leaving the index at 2.
    if (m_questionIndex + 1 >= count) {
        // The only way a mock ends by itself.
        Q_EMIT finished();
        return;
    }
    setQuestionIndex(m_questionIndex + 1);
    presentQuestion();
}

void MockInterview::speakQuestion(const QString& text) {
    setSpeakingQuestion(true);
    const QPointer<MockInterview> self(this);
    // The callback holds a QPointer because speech may finish after this object is gone. It lifts
    // the mute that lasted through the speech, then sets a timed one for a short while longer.
    m_questionSpeaker->speak(text, m_coach.setup().english, [self] {
        if (!self)
            return;
        self->setSpeakingQuestion(false);
        self->m_handOff.muteMicrophoneUntil(Clock::instance().now().addMSecs(micMuteAfterQuestionMs));
    });
}

// ---- published state ----

void MockInterview::setQuestionIndex(int index) {
    publish(this, m_questionIndex, index, &MockInterview::questionIndexChanged);
}

void MockInterview::setSpeakingQuestion(bool speaking) {
    // The microphone mute follows the speaking flag here, so callers change both through this one
    // method.
    m_handOff.setMicrophoneMuted(speaking);
    publish(this, m_isSpeakingQuestion, speaking, &MockInterview::isSpeakingQuestionChanged);
}

void MockInterview::setFollowUp(bool followUp) {
    publish(this, m_isFollowUp, followUp, &MockInterview::isFollowUpChanged);
}

void MockInterview::setPreparingFollowUp(bool preparing) {
    publish(this, m_isPreparingFollowUp, preparing, &MockInterview::isPreparingFollowUpChanged);
}
