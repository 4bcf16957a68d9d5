/*
 * Runs one session at a time, live or mock: it asks for permissions, starts transcribers, then the
 * audio captures that feed them, and at the stop waits for late text before the transcript and
 * answers are saved. Three states keep these phases apart: m_starting during a start, m_isRunning
 * while a session listens, and m_stop from the stop until the save has ended; start() refuses
 * while one of them holds. The captures' handlers run on other threads and hop to the main thread
 * before they touch the model. Coroutines that use the model after a co_await test a QPointer
 * first, because it may be destroyed while they are suspended.
 */
#include "engine/SessionModel.h"

#include "audio/AudioLevel.h"
#include "engine/CaptureSource.h"
#include "engine/Coach.h"
#include "engine/MockInterview.h"
#include "engine/QuestionSpeaker.h"
#include "engine/SessionPlatform.h"
#include "engine/SystemSessionPlatform.h"
#include "engine/TurnHandOff.h"
#include "model/CountText.h"
#include "model/Error.h"
#include "model/ValueText.h"
#include "platform/Clock.h"
#include "platform/Detach.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NetworkError.h"
#include "platform/Publish.h"
#include "service/Account.h"
#include "store/SessionStore.h"

#include <QJsonObject>
#include <algorithm>

namespace {

const QString kReady = QStringLiteral("Ready");

const QString kCheckingPermissions = QStringLiteral("Checking permissions…");

QString unavailableText(SessionSetup::English language) {
    return QStringLiteral("Speech recognition isn't available for ") + displayName(language) +
           QStringLiteral(" on this computer.");
}

// The bodies of the service requests, built outside the coroutines that send them.
std::optional<QJsonValue> registrationBody(const QUuid& id, const std::optional<QUuid>& roleId) {
    // Without a role the key is left out altogether; it is not sent as null.
    QJsonObject body;
    body.insert(QStringLiteral("sessionId"), uuidLower(id));
    if (roleId)
        body.insert(QStringLiteral("roleId"), uuidLower(*roleId));
    return QJsonValue(body);
}

std::optional<QJsonValue> warmUpBody(const SessionSetup& setup) {
    QJsonObject body;
    body.insert(QStringLiteral("setup"), setup.payload());
    return QJsonValue(body);
}

// The description of the task's failure (a capture or a transcriber that cannot start), or
// none when it succeeds.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> task) {
    // The exception becomes a value, so callers can test it in plain code and go on to co_await
    // further steps; the language allows no co_await inside a catch block.
    std::optional<QString> failure;
    try {
        co_await task;
    } catch (...) {
        failure = describe(std::current_exception());
    }
    co_return failure;
}

} // namespace

// ---- creation ----

SessionModel::SessionModel(std::unique_ptr<SessionPlatform> platform, QObject* parent)
    : QObject(parent)
    , m_platform(platform ? std::move(platform) : std::make_unique<SystemSessionPlatform>())
    , m_coach(new Coach(this))
    , m_handOff(new TurnHandOff(*m_coach, this))
    , m_mock(new MockInterview(*m_coach, *m_handOff, this))
    , m_status(kReady) {
    // isMock() reads this copy and not the coach's setup, so the kind changes for users of the
    // model only through the handler below.
    m_isMock = m_coach->setup().kind == SessionSetup::Kind::mock;
    connect(m_coach, &Coach::setupChanged, this, [this] {
        const bool mock = m_coach->setup().kind == SessionSetup::Kind::mock;
        publish(this, m_isMock, mock, &SessionModel::isMockChanged);
    });

    // The transcript and the mock's state are told as the engine's own.
    connect(m_handOff, &TurnHandOff::segmentAboutToBeAppended, this, &SessionModel::segmentAboutToBeAppended);
    connect(m_handOff, &TurnHandOff::segmentAppended, this, &SessionModel::segmentAppended);
    connect(m_handOff, &TurnHandOff::segmentChanged, this, &SessionModel::segmentChanged);
    connect(m_handOff, &TurnHandOff::segmentAboutToBeRemoved, this, &SessionModel::segmentAboutToBeRemoved);
    connect(m_handOff, &TurnHandOff::segmentRemoved, this, &SessionModel::segmentRemoved);
    connect(m_handOff, &TurnHandOff::segmentsAboutToBeReset, this, &SessionModel::segmentsAboutToBeReset);
    connect(m_handOff, &TurnHandOff::segmentsReset, this, &SessionModel::segmentsReset);
    connect(m_handOff, &TurnHandOff::segmentsChanged, this, &SessionModel::segmentsChanged);
    connect(m_handOff, &TurnHandOff::errorReported, this, &SessionModel::setStatus);
    connect(m_mock, &MockInterview::questionIndexChanged, this, &SessionModel::questionIndexChanged);
    connect(m_mock, &MockInterview::isSpeakingQuestionChanged, this,
            &SessionModel::isSpeakingQuestionChanged);
    connect(m_mock, &MockInterview::isFollowUpChanged, this, &SessionModel::isFollowUpChanged);
    connect(m_mock, &MockInterview::isPreparingFollowUpChanged, this,
            &SessionModel::isPreparingFollowUpChanged);
    connect(m_mock, &MockInterview::statusReported, this, &SessionModel::setStatus);
    // The only way a mock ends by itself.
    connect(m_mock, &MockInterview::finished, this, [this] { detach(this, stop()); });
}

SessionModel::~SessionModel() {
    // No buffer reaches a handler once the captures have stopped.
    m_platform->microphone().stop();
    // Both captures stop before the transcribers they feed, as in runStop(). Transcribers already
    // moved to m_finishing need no stop here: runStop() stopped them before it moved them.
    m_platform->callCapture().stop();
    if (m_themTranscriber)
        m_themTranscriber->stop();
    if (m_meTranscriber)
        m_meTranscriber->stop();
}

bool SessionModel::isMock() const {
    return m_isMock;
}

const QList<Segment>& SessionModel::segments() const {
    return m_handOff->segments();
}

int SessionModel::questionIndex() const {
    return m_mock->questionIndex();
}

bool SessionModel::isSpeakingQuestion() const {
    return m_mock->isSpeakingQuestion();
}

bool SessionModel::isFollowUp() const {
    return m_mock->isFollowUp();
}

bool SessionModel::isPreparingFollowUp() const {
    return m_mock->isPreparingFollowUp();
}

QString SessionModel::currentQuestion() const {
    return m_mock->currentQuestion();
}

// ---- setters ----

void SessionModel::setStatus(const QString& text) {
    // Compared before the assignment, since afterwards the two are equal. A repeated text is still
    // logged, but only a different one raises the signal.
    const bool changed = m_status != text;
    m_status = text;
    klog("status: %s", qUtf8Printable(m_status));
    if (changed)
        Q_EMIT statusChanged();
}

void SessionModel::setRunning(bool running) {
    publish(this, m_isRunning, running, &SessionModel::isRunningChanged);
}

void SessionModel::setKeepOnTop(bool keepOnTop) {
    publish(this, m_keepOnTop, keepOnTop, &SessionModel::keepOnTopChanged);
}

void SessionModel::setStarting(bool starting) {
    publish(this, m_starting, starting, &SessionModel::isStartingChanged);
}

void SessionModel::setStop(std::shared_ptr<StopRecord> record) {
    // isStopping is only whether a record exists, so replacing one record by another would raise
    // no signal. The comparison comes first because the move below empties the parameter.
    const bool changed = bool(m_stop) != bool(record);
    m_stop = std::move(record);
    if (changed)
        Q_EMIT isStoppingChanged();
}

void SessionModel::setChecking(bool checking) {
    publish(this, m_isChecking, checking, &SessionModel::isCheckingChanged);
}

// Works the flag out anew from m_pendingCheck, so it has to be called after each change to that
// record or to its cancelled mark.
void SessionModel::showCheckStarting() {
    publish(this, m_checkStarting, m_pendingCheck && !m_pendingCheck->cancelled,
            &SessionModel::isCheckStartingChanged);
}

void SessionModel::setSystemLevel(float level) {
    publish(this, m_systemLevel, level, &SessionModel::systemLevelChanged);
}

void SessionModel::setMicLevel(float level) {
    publish(this, m_micLevel, level, &SessionModel::micLevelChanged);
}

void SessionModel::setStartedAt(const std::optional<QDateTime>& at) {
    publish(this, m_startedAt, at, &SessionModel::startedAtChanged);
}

// ---- fixed texts ----

QString SessionModel::savedText(qsizetype answers, qsizetype turns) {
    return QStringLiteral("Saved · %1, %2")
        .arg(countText(answers, QStringLiteral("answer"), QStringLiteral("answers")),
             countText(turns, QStringLiteral("turn"), QStringLiteral("turns")));
}

QString SessionModel::untranscribedText(double seconds) {
    // At least one second is told, so a small remainder never reads as "0 s": 0.3 gives 1, 0.5
    // rounds to 1, and 3.7 gives 4.
    return QStringLiteral(" · the last %1 s of audio weren't transcribed in time")
        .arg(qMax(1, qRound(seconds)));
}

// Serves both to show this text and to recognize it: publishLag() takes it off only when the
// status equals this string exactly.
QString SessionModel::behindText(const QString& listening) {
    return listening + QStringLiteral(" · transcription is running behind");
}

// ---- service requests of a start ----

QCoro::Task<void> SessionModel::registerSession(QUuid id) {
    // The kind and the role are read before the first wait, so a change of setup while the request
    // runs doesn't alter it. A failure is only logged, and runStart() goes on with the session
    // without registration.
    const QString path = isMock() ? QStringLiteral("api/mocks/start") : QStringLiteral("api/live/start");
    const std::optional<QJsonValue> body = registrationBody(id, m_coach->setup().roleId);
    const QByteArray method("POST");
    std::optional<QString> failure;
    try {
        ServiceRequest request = co_await Account::shared().authorizedRequest(path, method, body);
        co_await Account::shared().send(std::move(request));
    } catch (...) {
        failure = describe(std::current_exception());
    }
    if (failure)
        klog("session start: %s", qUtf8Printable(*failure));
}

// Gives a text only for an error worth showing. Success and a network failure both come back
// empty, so warmUpTask() can't tell them apart and shows nothing for either. The NetworkError
// handler has to stand before the catch-all, which would otherwise take those errors too.
QCoro::Task<std::optional<QString>> SessionModel::warmUp(SessionSetup setup) {
    const QString path = QStringLiteral("api/answer/warm");
    const std::optional<QJsonValue> body = warmUpBody(setup);
    const QByteArray method("POST");
    std::optional<QString> failure;
    try {
        ServiceRequest request = co_await Account::shared().authorizedRequest(path, method, body);
        co_await Account::shared().send(std::move(request));
    } catch (const NetworkError&) {
        // Offline, timed out or cancelled: the session does not need the warm-up.
    } catch (...) {
        failure = describe(std::current_exception());
    }
    if (failure)
        klog("warm-up: %s", qUtf8Printable(*failure));
    co_return failure;
}

QCoro::Task<void> SessionModel::warmUpTask(QPointer<SessionModel> self, QUuid id, SessionSetup setup) {
    const std::optional<QString> text = co_await warmUp(setup);
    if (!text || !self)
        co_return;
    // The warm-up runs alongside its session's start. Its error may replace that session's
    // own progress, never what came later: a refusal, a failed start, the stop's texts or
    // another session.
    const bool ownSessionGoesOn = self->m_sessionId == id && !self->m_stop &&
                                  (self->m_isRunning || (self->m_starting && !self->m_startFailed));
    // For example, a warm-up that fails after the microphone was refused finds m_startFailed set
    // and keeps the refusal on show; one that fails after another start finds a different
    // m_sessionId.
    if (!ownSessionGoesOn) {
        klog("warm-up: its session has moved on; status kept");
        co_return;
    }
    // Before the session runs, the start's own progress would hide it at once.
    if (!self->m_isRunning) {
        // startLive() shows this over the listening status once the session runs. If the start
        // fails after this point, the text is never shown and the next start() clears it.
        self->m_warmUpError = text;
        co_return;
    }
    self->setStatus(*text);
}

// Undoes the setting of the current session after a start that failed. A session that runs keeps
// its id until runStop() takes it back, and an id that has meanwhile been replaced by another is
// left alone.
void SessionModel::releaseSession(const QUuid& id) {
    if (m_isRunning)
        return;
    Account& account = Account::shared();
    if (account.currentSessionId() == id)
        account.setCurrentSessionId(std::nullopt);
}

// ---- start ----

QCoro::Task<void> SessionModel::start() {
    QPointer<SessionModel> self(this);
    // m_stop is tested too because a stop clears m_isRunning long before its save has ended;
    // without it a new session could begin in the middle of the old one's save.
    if (m_isRunning || m_starting || m_stop) {
        klog("session: start ignored, a session %s",
             m_isRunning ? "runs" : (m_starting ? "is starting" : "is being saved"));
        co_return;
    }
    // Set before the first co_await, so a second start() that arrives while this one is suspended
    // is turned away.
    setStarting(true);
    m_startFailed = false;
    m_warmUpError.reset();
    // A start that fails reports it through m_startFailed and the status and returns normally, so
    // the flag below is lowered in both cases.
    co_await runStart();
    if (self)
        setStarting(false);
}

QCoro::Task<void> SessionModel::runStart() {
    QPointer<SessionModel> self(this);
    // The sound check uses the same two capture objects with handlers of its own. It has to be off
    // before the session installs its handlers and starts them.
    co_await stopSoundCheck();
    if (!self)
        co_return;

    const QUuid id = QUuid::createUuid();
    m_sessionId = id;
    // While this is empty publishLag() does nothing, so the previous session's text can't come
    // back during this start. A mock never fills it, and so never reports a lag.
    m_listeningStatus.clear();
    m_handOff->beginSession();
    // The owner is the account of the start: a sign-out during the session must not leave
    // the session without one, unlisted and never uploaded.
    const QString email = Account::shared().email();
    m_sessionAccount = email.isEmpty() ? std::nullopt : std::optional<QString>(email.toLower());
    // Set ahead of the session's first request. releaseSession() clears it again if the start
    // fails, runStop() when the session has been saved.
    Account::shared().setCurrentSessionId(id);
    co_await registerSession(id);
    if (!self)
        co_return;

    if (isMock())
        co_await startMock(id);
    else
        co_await startLive(id);
    if (!self)
        co_return;
    releaseSession(id);
}

// Stops the transcribers but keeps the pointers: runStop() still needs them afterwards, to wait
// for text that has not arrived yet.
void SessionModel::stopTranscribers() {
    if (m_themTranscriber)
        m_themTranscriber->stop();
    if (m_meTranscriber)
        m_meTranscriber->stop();
}

// Starts in the order transcribers, call capture, microphone, so that every buffer finds a started
// transcriber. Each failure sets m_startFailed and a status and stops what was already started;
// m_isRunning rises only when everything works.
QCoro::Task<void> SessionModel::startLive(QUuid id) {
    QPointer<SessionModel> self(this);
    const SessionSetup setup = m_coach->setup();
    // Detached, so the permission prompts and the start don't wait for the service. It carries its
    // own copy of the setup and the session's id, by which it later sees whether its session is
    // still the current one.
    detach(this, warmUpTask(self, id, setup));

    setStatus(kCheckingPermissions);
    const bool granted = co_await checkPermissions(true);
    if (!self)
        co_return;
    if (!granted) {
        m_startFailed = true;
        co_return;
    }

    const QString locale = speechLocale(setup.english);
    std::shared_ptr<LiveTranscriber> them;
    std::shared_ptr<LiveTranscriber> me;
    // The analyzer gives each side its own transcriber, and only the call's gets a silence that
    // ends a turn. Without it a single recognizer takes the call and me stays null: the microphone
    // is still captured, but only for its level.
    if (m_platform->isAnalyzerAvailable()) {
        them = m_platform->makeAnalyzer(Speaker::them, locale, callSilenceToEndTurn);
        me = m_platform->makeAnalyzer(Speaker::me, locale, std::nullopt);
    } else {
        them = m_platform->makeRecognizer(Speaker::them, locale);
        if (!them) {
            m_startFailed = true;
            setStatus(unavailableText(setup.english));
            co_return;
        }
    }
    // Each session gets a flag of its own, shared with its callbacks. Closing it at the stop
    // silences that session's transcribers and can't touch those of a later one.
    m_transcriptOpen = std::make_shared<std::atomic<bool>>(true);
    // The order matters: gateCallbacks() wraps the callbacks it finds set and skips empty ones, so
    // anything wired after it would bypass the gate. onFinished is not among those it wraps,
    // because the stop waits for that report.
    m_handOff->wire(*them);
    gateCallbacks(*them, m_transcriptOpen);
    them->onFinished = finishedHandler();
    if (me) {
        m_handOff->wire(*me);
        gateCallbacks(*me, m_transcriptOpen);
        me->onFinished = finishedHandler();
    }
    // Stored before the first start is awaited, so that the destructor can stop them if the model
    // goes away meanwhile.
    m_themTranscriber = them;
    m_meTranscriber = me;

    std::optional<QString> failure = co_await failureOf(them->start());
    if (self && !failure && me)
        failure = co_await failureOf(me->start());
    // The members are gone with the model, so the local pointers are used. The start may have
    // completed after the destructor's stop, and would then leave a transcriber at work for
    // nobody.
    if (!self) {
        them->stop();
        if (me)
            me->stop();
        co_return;
    }
    if (failure) {
        m_startFailed = true;
        setStatus(QStringLiteral("Transcription failed to start: ") + *failure);
        stopTranscribers();
        co_return;
    }

    CaptureSource& call = m_platform->callCapture();
    CaptureSource& microphone = m_platform->microphone();
    call.setHandlers(transcribingHandler(them, Speaker::them), callStopHandler());
    microphone.setHandlers(transcribingHandler(me, Speaker::me), micStopHandler());

    const std::optional<QString> callFailure = co_await failureOf(call.start());
    if (!self)
        co_return;
    if (callFailure) {
        m_startFailed = true;
        setStatus(QStringLiteral("Couldn't capture call audio: ") + *callFailure);
        stopTranscribers();
        co_return;
    }

    const std::optional<QString> micFailure = co_await failureOf(microphone.start());
    if (!self)
        co_return;
    if (micFailure) {
        m_startFailed = true;
        setStatus(QStringLiteral("Microphone failed to start: ") + *micFailure);
        // The call's capture already runs here, unlike in the failure above. silenceLevels() comes
        // after it, so levels still queued from its buffers are dropped and the meter stays at
        // zero.
        call.stop();
        silenceLevels();
        stopTranscribers();
        co_return;
    }

    setRunning(true);
    // One reading of the clock serves the model and the coach. buildSession() later uses this time
    // as the limit for both turns and answers.
    const QDateTime now = Clock::instance().now();
    setStartedAt(now);
    m_coach->setSessionStarted(now);
    QString listening = QStringLiteral("Listening · ") + them->engineLabel();
    if (!me)
        listening += QStringLiteral(" · your mic isn't transcribed by this recognizer");
    // Kept beside the status so that publishLag() can tell whether the listening text is still on
    // show or an error has replaced it.
    m_listeningStatus = listening;
    m_lag[0] = m_lag[1] = 0.0;
    m_toldLag = false;
    setStatus(listening);
    // Comes after the listening text, which would otherwise cover it. As the status then differs
    // from m_listeningStatus, a lag report leaves the error in place.
    if (m_warmUpError) {
        setStatus(*m_warmUpError);
        m_warmUpError.reset();
    }
}

// ---- stop ----

QCoro::Task<void> SessionModel::stop() {
    if (m_stop) {
        // The session is being saved already: wait for that, and save nothing twice.
        SharedResult<bool> stopped = m_stop->done;
        co_await stopped;
        co_return;
    }
    if (!m_isRunning) {
        klog("session: stop ignored, no session runs");
        co_return;
    }
    // The record fixes the id, start time, setup and account as they are now. The save happens
    // after several waits, in which the setup may change or the transcript be cleared.
    auto record = std::make_shared<StopRecord>();
    record->id = m_sessionId.value_or(QUuid::createUuid());
    record->startedAt = m_startedAt.value_or(Clock::instance().now());
    record->setup = m_coach->setup();
    record->account = m_sessionAccount;
    setStop(record);
    co_await runStop(record);
}

QCoro::Task<void> SessionModel::finish() {
    // stop() already waits for a stop under way and ignores an idle engine; finishing is
    // that, named for the callers that must not quit before the save.
    if (m_isRunning || m_stop)
        co_await stop();
}

QCoro::Task<void> SessionModel::runStop(std::shared_ptr<StopRecord> record) {
    QPointer<SessionModel> self(this);
    // Told first: the panel closes as soon as the session no longer runs, and it shows the
    // stop it was asked for until then, not the listening it has ended.
    setStatus(QStringLiteral("Stopped · saving…"));
    m_mock->end();

    m_platform->microphone().stop();
    m_platform->callCapture().stop();
    stopTranscribers();
    // The transcribers leave the members here but stay alive in this list, for those that still
    // have audio to recognize.
    std::vector<std::shared_ptr<LiveTranscriber>> finishing;
    for (const auto& transcriber : {m_themTranscriber, m_meTranscriber})
        if (transcriber)
            finishing.push_back(transcriber);
    const std::shared_ptr<std::atomic<bool>> transcriptOpen = m_transcriptOpen;
    m_themTranscriber.reset();
    m_meTranscriber.reset();
    // From here until setStop(nullptr) the session neither runs nor is over. start() is still
    // refused, now because of m_stop.
    setRunning(false);
    silenceLevels();

    // A stopped transcriber may still deliver the last text of a turn meanwhile.
    co_await Clock::instance().delay(stopWaitMs);
    if (!self) {
        // Every early way out completes the result; otherwise a second stop(), or a finish()
        // before quitting, would stay suspended on it for good.
        record->done.complete(false);
        co_return;
    }
    const double untranscribed = co_await waitForTranscribers(std::move(finishing));
    if (!self) {
        record->done.complete(false);
        co_return;
    }
    // What a transcriber still recognizes from now on belongs to no session.
    if (transcriptOpen)
        transcriptOpen->store(false);

    // Follows the closing of the gate, so no late text can arrive behind it, and precedes the
    // reading of the segments for the save.
    m_handOff->closeOpenSegments();

    // The stop (and a quit waiting for it) ends once the session's file is written.
    co_await save(record, record->frozenSegments ? *record->frozenSegments : m_handOff->segments(),
                  untranscribed);
    if (!self) {
        record->done.complete(false);
        co_return;
    }

    // Cleared only if it is still this session's id, so an id set by someone else in the meantime
    // survives.
    Account& account = Account::shared();
    if (account.currentSessionId() == record->id)
        account.setCurrentSessionId(std::nullopt);
    // The order lets others go on at once: m_stop is empty before stopped() is raised and before
    // the waiting callers resume, so a start() from either is not refused. The record itself lives
    // on in this coroutine's parameter.
    setStop(nullptr);
    Q_EMIT stopped();
    record->done.complete(true);
}

QCoro::Task<double>
SessionModel::waitForTranscribers(std::vector<std::shared_ptr<LiveTranscriber>> transcribers) {
    QPointer<SessionModel> self(this);
    // Held in a member so that transcriberFinished() can ask the whole group whether one is still
    // at work.
    m_finishing = std::move(transcribers);
    if (!transcribersFinishing()) {
        m_finishing.clear();
        co_return 0.0;
    }
    double behind = 0.0;
    for (const auto& transcriber : m_finishing)
        behind += transcriber->backlogSeconds();
    klog("session: the recognizers are %.1f s behind at the stop; waiting for them", behind);
    SharedResult<bool> finished;
    m_transcribersFinished = finished;
    // The time already spent in runStop()'s first wait is taken off, so both waits together are
    // limited to stopDecodeLimitMs after the stop. The timer completes the same result that
    // transcriberFinished() does; whichever comes first wins.
    const Clock::TimerId limit = Clock::instance().schedule(stopDecodeLimitMs - stopWaitMs, this, [this] {
        if (m_transcribersFinished && !m_transcribersFinished->isDone())
            m_transcribersFinished->complete(false);
    });
    // The value isn't read: whether the wait ended in time is worked out below, from the
    // transcribers that are still finishing.
    co_await finished;
    if (!self)
        co_return 0.0;
    Clock::instance().cancel(limit);
    m_transcribersFinished.reset();
    double left = 0.0;
    // A transcriber still at work counts for at least half a second even when it reports no
    // backlog, so the cut is always told. Two unfinished ones with 3.2 s and 0 s give 3.7, shown
    // as "the last 4 s".
    for (const auto& transcriber : m_finishing)
        if (transcriber->isFinishing())
            left += qMax(transcriber->backlogSeconds(), 0.5);
    m_finishing.clear();
    if (left > 0.0)
        klog("session: saved with %.1f s of audio not recognized", left);
    co_return left;
}

bool SessionModel::transcribersFinishing() const {
    return std::any_of(
        m_finishing.begin(), m_finishing.end(),
        [](const std::shared_ptr<LiveTranscriber>& transcriber) { return transcriber->isFinishing(); });
}

// With two transcribers the first report finds the other still finishing and changes nothing; the
// second completes the wait. A report after the time limit finds the result done or gone and is
// ignored.
void SessionModel::transcriberFinished() {
    // Raised after the transcriber's last text, which is on its way here ahead of it.
    if (m_transcribersFinished && !m_transcribersFinished->isDone() && !transcribersFinishing())
        m_transcribersFinished->complete(true);
}

std::function<void()> SessionModel::finishedHandler() {
    const QPointer<SessionModel> self(this);
    return [self] { onMainThread(self, [](SessionModel& model) { model.transcriberFinished(); }); };
}

void SessionModel::gateCallbacks(LiveTranscriber& transcriber,
                                 const std::shared_ptr<std::atomic<bool>>& open) {
    // Walks over pointers to members, so the five callbacks share one wrapper. Each is moved out
    // and put back inside a function that tests the flag at every call; the flag is atomic because
    // the calls need not come on the main thread.
    for (LiveTranscriber::Callback LiveTranscriber::*which :
         {&LiveTranscriber::onPartial, &LiveTranscriber::onFinal, &LiveTranscriber::onError,
          &LiveTranscriber::onPause, &LiveTranscriber::onPauseRead}) {
        LiveTranscriber::Callback inner = std::move(transcriber.*which);
        if (!inner)
            continue;
        transcriber.*which = [open, inner = std::move(inner)](const QString& text) {
            if (*open)
                inner(text);
        };
    }
}

// While a start is under way m_isRunning is still false, so a second toggle goes to start(), which
// ignores it; it does not break the start off.
QCoro::Task<void> SessionModel::toggle() {
    if (m_stop) {
        klog("session: start/stop ignored, a session is being saved");
        co_return;
    }
    if (m_isRunning)
        co_await stop();
    else
        co_await start();
}

// A snapshot of what the stop under way is about to save, under the same id, built without
// waiting. It is absent when no stop is under way or when there would be nothing to save.
std::optional<SavedSession> SessionModel::sessionBeingSaved() const {
    if (!m_stop)
        return std::nullopt;
    SavedSession session =
        buildSession(*m_stop, m_stop->frozenSegments ? *m_stop->frozenSegments : segments());
    if (session.turns.isEmpty() && session.answers.isEmpty())
        return std::nullopt;
    return session;
}

SavedSession SessionModel::buildSession(const StopRecord& record, const QList<Segment>& segments) const {
    SavedSession session;
    session.id = record.id;
    session.startedAt = record.startedAt;
    session.endedAt = Clock::instance().now();
    // With a start at 10:00:00, a segment from 09:59:50 is left out and one from exactly 10:00:00
    // is kept. Segments without text don't count either, so a session of silence yields no turns.
    for (const Segment& segment : segments) {
        // Segments left from before this session (the transcript was not cleared) are not
        // part of it.
        if (segment.startedAt < record.startedAt || segment.text.isEmpty())
            continue;
        SavedSession::Turn turn;
        turn.speaker = rawValue(segment.speaker);
        turn.text = segment.text;
        turn.at = segment.startedAt;
        session.turns.append(turn);
    }
    session.answers = m_coach->answersSince(record.startedAt);
    session.setup = record.setup;
    session.account = record.account;
    return session;
}

QCoro::Task<void> SessionModel::save(std::shared_ptr<StopRecord> record, QList<Segment> segments,
                                     double untranscribed) {
    QPointer<SessionModel> self(this);
    const QString cut = untranscribed > 0.0 ? untranscribedText(untranscribed) : QString();
    const SavedSession session = buildSession(*record, segments);
    // Turns alone or answers alone are enough for a save. The session was built before the first
    // wait, so a clear() during the write doesn't change it.
    if (session.turns.isEmpty() && session.answers.isEmpty()) {
        setStatus(QStringLiteral("Stopped · nothing to save") + cut);
        co_return;
    }
    SessionStore& store = SessionStore::shared();
    const SessionStore::SaveResult result = co_await store.save(session);
    if (!self)
        co_return;
    // A failed write only changes the status: runStop() still finishes as usual, and the callers
    // waiting for the stop are released.
    if (result.status == SessionStore::SaveResult::Status::failed) {
        setStatus(QStringLiteral("Couldn't save this session: ") + result.error);
        co_return;
    }
    if (!result.saved()) {
        setStatus(QStringLiteral("Stopped · nothing to save"));
        co_return;
    }
    // Reached only when the store reports the session as saved, so nothing unsaved is analysed.
    store.analyse(session);
    setStatus(savedText(session.answers.size(), session.turns.size()) + cut);
}

void SessionModel::clear() {
    // The session being saved keeps the transcript it had; the new one starts empty.
    if (m_stop && !m_stop->frozenSegments)
        m_stop->frozenSegments = m_handOff->closedCopy();
    m_handOff->clear();
    m_coach->clear();
}

// ---- permissions and the sound check ----

QCoro::Task<bool> SessionModel::checkPermissions(bool includeScreenRecording) {
    return permissionCheck(includeScreenRecording, std::nullopt);
}

QCoro::Task<bool> SessionModel::permissionCheck(bool includeScreenRecording,
                                                std::optional<quint64> checkGeneration) {
    QPointer<SessionModel> self(this);
    // Goes through the kinds in order and ends at the first refusal, so later ones are not
    // requested. A kind already granted brings up no request.
    for (const Permissions::Kind kind : Permissions::allCases) {
        const bool granted = co_await m_platform->isGranted(kind);
        if (!self)
            co_return false;
        if (granted)
            continue;
        // Only capturing the call needs this one. A mock, or a check of the microphone alone, goes
        // on without it and does not ask.
        if (kind == Permissions::Kind::screenRecording && !includeScreenRecording)
            continue;
        const Permissions::Outcome outcome = co_await m_platform->request(kind);
        if (!self)
            co_return false;
        if (outcome.granted)
            continue;
        // A sound check called off meanwhile leaves the status to whoever called it off.
        if (!checkGeneration || !checkCancelled(*checkGeneration))
            setStatus(Permissions::refusalText(kind, outcome.settingsOpened));
        co_return false;
    }
    co_return true;
}

bool SessionModel::checkCancelled(quint64 generation) const {
    // True in three cases: no check is pending, a newer one has taken its place, or this one was
    // called off. If check 1 is called off and check 2 begins, check 1 wakes to find generation 2
    // and gives up.
    return !m_pendingCheck || m_pendingCheck->generation != generation || m_pendingCheck->cancelled;
}

QCoro::Task<void> SessionModel::startSoundCheck(bool includeCallAudio) {
    QPointer<SessionModel> self(this);
    // Two quick starts capture once. A check called off may still be waiting for something;
    // it gives up when that comes, so a new one may start meanwhile.
    const bool starting = m_pendingCheck && !m_pendingCheck->cancelled;
    if (m_isRunning || m_starting || m_isChecking || starting)
        co_return;

    // The session starts from the sound check: its transcribers load meanwhile, the call's
    // and the microphone's for a live session (one recognizer without the analyzer), the
    // microphone's for a mock interview.
    m_platform->prepareTranscribers(includeCallAudio && m_platform->isAnalyzerAvailable() ? 2 : 1);

    const quint64 generation = ++m_checkGeneration;
    // Replaces the record of a check that was called off but has not returned yet; the new
    // generation is what makes the old one give up.
    m_pendingCheck.emplace();
    m_pendingCheck->generation = generation;
    showCheckStarting();
    co_await runSoundCheckStart(generation, includeCallAudio);
    // A check that returns late must not remove the record of a newer one, so only the owner of
    // this generation clears it.
    if (self && m_pendingCheck && m_pendingCheck->generation == generation) {
        m_pendingCheck.reset();
        showCheckStarting();
    }
}

QCoro::Task<void> SessionModel::runSoundCheckStart(quint64 generation, bool includeCallAudio) {
    QPointer<SessionModel> self(this);
    setStatus(kCheckingPermissions);
    const bool granted = co_await permissionCheck(includeCallAudio, generation);
    if (!self || checkCancelled(generation) || !granted)
        co_return;

    CaptureSource& call = m_platform->callCapture();
    CaptureSource& microphone = m_platform->microphone();
    // The stop handlers are empty on purpose of replacing a session's: a capture that ends during
    // a check does not write to the status.
    call.setHandlers(levelHandler(Speaker::them), CaptureSource::StopHandler());
    microphone.setHandlers(levelHandler(Speaker::me), CaptureSource::StopHandler());

    if (includeCallAudio) {
        const std::optional<QString> failure = co_await failureOf(call.start());
        // Called off: the stop stopped the capture, which may be another's by now.
        if (!self || checkCancelled(generation))
            co_return;
        if (failure) {
            setStatus(QStringLiteral("Couldn't capture call audio: ") + *failure);
            co_return;
        }
    }

    const std::optional<QString> failure = co_await failureOf(microphone.start());
    if (!self || checkCancelled(generation))
        co_return;
    if (failure) {
        setStatus(QStringLiteral("Microphone failed to start: ") + *failure);
        call.stop();
        silenceLevels();
        co_return;
    }
    // Raised before startSoundCheck() drops its pending record, so one of the two always marks the
    // check and a second start can't slip in between.
    setChecking(true);
    setStatus(QStringLiteral("Sound check"));
}

// Handles a check in two stages: one still starting is marked as called off and left for
// startSoundCheck() to remove, one that runs is ended here. It doesn't wait for a pending start to
// return.
QCoro::Task<void> SessionModel::stopSoundCheck() {
    if (m_pendingCheck) {
        if (!m_pendingCheck->cancelled) {
            // The start gives up at its next step and touches nothing any more. A capture
            // start under way ends with "stopped", so nothing the check started runs on.
            m_pendingCheck->cancelled = true;
            showCheckStarting();
            m_platform->microphone().stop();
            m_platform->callCapture().stop();
            silenceLevels();
            setStatus(kReady);
        }
        co_return;
    }
    if (!m_isChecking)
        co_return;
    m_platform->microphone().stop();
    m_platform->callCapture().stop();
    setChecking(false);
    silenceLevels();
    setStatus(kReady);
}

// ---- buffers (on the captures' threads) ----

CaptureSource::BufferHandler SessionModel::transcribingHandler(std::shared_ptr<LiveTranscriber> transcriber,
                                                               Speaker side) {
    // The handler keeps its session's transcriber (and only that) alive, so a stopped
    // transcriber can still deliver the last text of a turn.
    const QPointer<SessionModel> self(this);
    // The number is fixed when the handler is made. Once silenceLevels() has raised it, whatever
    // this handler still sends is discarded, so a new session needs new handlers.
    const quint64 generation = m_levelGeneration;
    return [self, transcriber, side, generation](const AudioBuffer& buffer) {
        const float level = audioLevel(buffer);
        double behind = 0.0;
        // Without a transcriber the buffer is used for its level only and the lag stays 0. The
        // transcriber is fed here, on the capture's thread; only plain numbers cross to the main
        // thread.
        if (transcriber) {
            transcriber->append(buffer, level);
            behind = transcriber->backlogSeconds();
        }
        onMainThread(self, [side, level, behind, generation](SessionModel& model) {
            model.publishLevel(side, level, generation);
            model.publishLag(side, behind, generation);
        });
    };
}

CaptureSource::BufferHandler SessionModel::levelHandler(Speaker side) {
    const QPointer<SessionModel> self(this);
    const quint64 generation = m_levelGeneration;
    return [self, side, generation](const AudioBuffer& buffer) {
        const float level = audioLevel(buffer);
        onMainThread(self, [side, level, generation](SessionModel& model) {
            model.publishLevel(side, level, generation);
        });
    };
}

// Tells the status but does not stop the session, which goes on with the microphone. A microphone
// that stops is only logged.
CaptureSource::StopHandler SessionModel::callStopHandler() {
    const QPointer<SessionModel> self(this);
    return [self](const QString& error) {
        onMainThread(self, [error](SessionModel& model) {
            model.setStatus(QStringLiteral("System audio stopped: ") + error);
        });
    };
}

CaptureSource::StopHandler SessionModel::micStopHandler() {
    return [](const QString& error) { klog("microphone stopped: %s", qUtf8Printable(error)); };
}

void SessionModel::silenceLevels() {
    // Raised before the meters go to zero: levels already queued for the main thread carry the old
    // number, and without this would lift the meters again.
    ++m_levelGeneration;
    setSystemLevel(0);
    setMicLevel(0);
}

void SessionModel::publishLevel(Speaker side, float level, quint64 generation) {
    if (generation != m_levelGeneration)
        return;
    if (side == Speaker::them)
        setSystemLevel(level);
    else
        setMicLevel(level);
}

void SessionModel::publishLag(Speaker side, double seconds, quint64 generation) {
    if (generation != m_levelGeneration || !m_isRunning || m_listeningStatus.isEmpty())
        return;
    m_lag[side == Speaker::them ? 0 : 1] = seconds;
    // The side that is further behind decides. Two limits keep the text from flickering: it
    // appears above lagToTellSeconds and, once told, goes only when the lag is no longer above
    // lagClearedSeconds.
    const double lag = qMax(m_lag[0], m_lag[1]);
    const bool behind = lag > lagToTellSeconds || (m_toldLag && lag > lagClearedSeconds);
    if (behind == m_toldLag)
        return;
    m_toldLag = behind;
    if (behind) {
        // Only over the listening status: an error on show stays.
        if (m_status == m_listeningStatus)
            setStatus(behindText(m_listeningStatus));
    } else if (m_status == behindText(m_listeningStatus)) {
        setStatus(m_listeningStatus);
    }
}

// ---- the mock interview ----

QCoro::Task<void> SessionModel::startMock(QUuid id) {
    QPointer<SessionModel> self(this);
    const SessionSetup setup = m_coach->setup();
    const QStringList questions = setup.questionList();
    if (questions.isEmpty()) {
        m_startFailed = true;
        setStatus(QStringLiteral("This mock interview has no questions."));
        co_return;
    }

    setStatus(kCheckingPermissions);
    const bool granted = co_await checkPermissions(false);
    if (!self)
        co_return;
    if (!granted) {
        m_startFailed = true;
        co_return;
    }

    const QString locale = speechLocale(setup.english);
    // Here the recognizer, when there is no analyzer, takes the user's own side, since a mock has
    // no call to transcribe.
    std::shared_ptr<LiveTranscriber> transcriber =
        m_platform->isAnalyzerAvailable() ? m_platform->makeAnalyzer(Speaker::me, locale, std::nullopt)
                                          : m_platform->makeRecognizer(Speaker::me, locale);
    if (!transcriber) {
        m_startFailed = true;
        setStatus(unavailableText(setup.english));
        co_return;
    }
    m_transcriptOpen = std::make_shared<std::atomic<bool>>(true);
    m_handOff->wire(*transcriber);
    gateCallbacks(*transcriber, m_transcriptOpen);
    transcriber->onFinished = finishedHandler();
    m_meTranscriber = transcriber;

    const std::optional<QString> failure = co_await failureOf(transcriber->start());
    if (!self) {
        transcriber->stop();
        co_return;
    }
    if (failure) {
        m_startFailed = true;
        setStatus(QStringLiteral("Transcription failed to start: ") + *failure);
        transcriber->stop();
        co_return;
    }

    CaptureSource& microphone = m_platform->microphone();
    microphone.setHandlers(transcribingHandler(transcriber, Speaker::me), micStopHandler());
    const std::optional<QString> micFailure = co_await failureOf(microphone.start());
    if (!self)
        co_return;
    if (micFailure) {
        m_startFailed = true;
        setStatus(QStringLiteral("Microphone failed to start: ") + *micFailure);
        transcriber->stop();
        co_return;
    }

    // Has to precede begin(): the mock's finished signal leads to stop(), which ignores a session
    // that isn't running.
    setRunning(true);
    const QDateTime now = Clock::instance().now();
    setStartedAt(now);
    m_coach->setSessionStarted(now);
    m_mock->begin(id);
}

// Does nothing in a live session, or before a mock runs and after it has stopped.
void SessionModel::nextQuestion() {
    if (!isMock() || !m_isRunning)
        return;
    m_mock->next();
}

void SessionModel::speakQuestion(const QString& text) {
    m_mock->speakQuestion(text);
}
