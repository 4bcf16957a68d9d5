#include "engine/SessionModel.h"

#include "audio/AudioLevel.h"
#include "engine/CaptureSource.h"
#include "engine/Coach.h"
#include "engine/EchoFilter.h"
#include "engine/QuestionSpeaker.h"
#include "engine/SessionPlatform.h"
#include "engine/SystemSessionPlatform.h"
#include "model/CountText.h"
#include "model/Error.h"
#include "model/TextNormal.h"
#include "model/ValueText.h"
#include "model/Words.h"
#include "platform/Clock.h"
#include "platform/Detach.h"
#include "platform/Log.h"
#include "platform/NetworkError.h"
#include "platform/Publish.h"
#include "service/Account.h"
#include "store/SessionStore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

namespace {

const QString kReady = QStringLiteral("Ready");
const QString kCheckingPermissions = QStringLiteral("Checking permissions…");

// Runs f on the main thread, unless the session model is gone by then. Safe to call from
// any thread: the weak pointer is only copied here, and read on the main thread.
template <typename F> void onMainThread(const QPointer<SessionModel>& self, F f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [self, f = std::move(f)]() {
            if (SessionModel* model = self.data())
                f(*model);
        },
        Qt::QueuedConnection);
}

QString unavailableText(SessionSetup::English language) {
    return QStringLiteral("Speech recognition isn't available for ") + displayName(language) +
           QStringLiteral(" on this computer.");
}

// The bodies of the service requests, built outside the coroutines that send them.
std::optional<QJsonValue> registrationBody(const QUuid& id, const std::optional<QUuid>& roleId) {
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
    return Clock::instance().schedule(SessionModel::followUpTimeoutMs, nullptr, [result]() mutable {
        if (result.isDone())
            return;
        klog("follow-up: no reply within %lld s", SessionModel::followUpTimeoutMs / 1000);
        result.complete(std::nullopt);
    });
}

// The description of the task's failure (a capture or a transcriber that cannot start), or
// none when it succeeds.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> task) {
    std::optional<QString> failure;
    try {
        co_await task;
    } catch (...) {
        failure = describe(std::current_exception());
    }
    co_return failure;
}

bool isBlank(const QString& text) {
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

} // namespace

// ---- the reply of a follow-up request ----

SessionModel::Reply SessionModel::Reply::fromJson(const QByteArray& body) {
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

// ---- creation ----

SessionModel::SessionModel(std::unique_ptr<SessionPlatform> platform, QObject* parent)
    : QObject(parent)
    , m_platform(platform ? std::move(platform) : std::make_unique<SystemSessionPlatform>())
    , m_coach(new Coach(this))
    , m_questionSpeaker(new QuestionSpeaker(this))
    , m_status(kReady)
    , m_micMutedUntil(Coach::distantPast()) {
    m_isMock = m_coach->setup().kind == SessionSetup::Kind::mock;
    connect(m_coach, &Coach::setupChanged, this, [this] {
        const bool mock = m_coach->setup().kind == SessionSetup::Kind::mock;
        publish(this, m_isMock, mock, &SessionModel::isMockChanged);
    });
}

SessionModel::~SessionModel() {
    // No buffer reaches a handler once the captures have stopped.
    m_platform->microphone().stop();
    m_platform->callCapture().stop();
    if (m_themTranscriber)
        m_themTranscriber->stop();
    if (m_meTranscriber)
        m_meTranscriber->stop();
}

bool SessionModel::isMock() const {
    return m_isMock;
}

// ---- setters ----

void SessionModel::setStatus(const QString& text) {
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
    const bool changed = bool(m_stop) != bool(record);
    m_stop = std::move(record);
    if (changed)
        Q_EMIT isStoppingChanged();
}

void SessionModel::appendSegment(const Segment& segment) {
    const int index = int(m_segments.size());
    Q_EMIT segmentAboutToBeAppended(index);
    m_segments.append(segment);
    Q_EMIT segmentAppended(index);
    Q_EMIT segmentsChanged();
}

void SessionModel::setSegmentText(qsizetype index, const QString& text, const QDateTime& at) {
    Segment& segment = m_segments[index];
    // The time moves on also for the same text: the echo filter asks when the call side
    // last reported, not what it said. Views show neither, so that alone is not told.
    segment.updatedAt = at;
    if (segment.text == text)
        return;
    segment.text = text;
    Q_EMIT segmentChanged(int(index));
    Q_EMIT segmentsChanged();
}

void SessionModel::setSegmentFinal(qsizetype index) {
    Segment& segment = m_segments[index];
    if (segment.isFinal)
        return;
    segment.isFinal = true;
    Q_EMIT segmentChanged(int(index));
    Q_EMIT segmentsChanged();
}

void SessionModel::removeSegment(qsizetype index) {
    Q_EMIT segmentAboutToBeRemoved(int(index));
    m_segments.removeAt(index);
    Q_EMIT segmentRemoved(int(index));
    Q_EMIT segmentsChanged();
}

void SessionModel::resetSegments(QList<Segment> segments) {
    if (m_segments.isEmpty() && segments.isEmpty())
        return;
    Q_EMIT segmentsAboutToBeReset();
    m_segments = std::move(segments);
    Q_EMIT segmentsReset();
    Q_EMIT segmentsChanged();
}

void SessionModel::setChecking(bool checking) {
    publish(this, m_isChecking, checking, &SessionModel::isCheckingChanged);
}

void SessionModel::showCheckStarting() {
    publish(this, m_checkStarting, m_pendingCheck && !m_pendingCheck->cancelled,
            &SessionModel::isCheckStartingChanged);
}

void SessionModel::setQuestionIndex(int index) {
    publish(this, m_questionIndex, index, &SessionModel::questionIndexChanged);
}

void SessionModel::setSpeakingQuestion(bool speaking) {
    publish(this, m_isSpeakingQuestion, speaking, &SessionModel::isSpeakingQuestionChanged);
}

void SessionModel::setFollowUp(bool followUp) {
    publish(this, m_isFollowUp, followUp, &SessionModel::isFollowUpChanged);
}

void SessionModel::setPreparingFollowUp(bool preparing) {
    publish(this, m_isPreparingFollowUp, preparing, &SessionModel::isPreparingFollowUpChanged);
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

// ---- service requests of a start ----

QCoro::Task<void> SessionModel::registerSession(QUuid id) {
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
    if (!ownSessionGoesOn) {
        klog("warm-up: its session has moved on; status kept");
        co_return;
    }
    // Before the session runs, the start's own progress would hide it at once.
    if (!self->m_isRunning) {
        self->m_warmUpError = text;
        co_return;
    }
    self->setStatus(*text);
}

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
    if (m_isRunning || m_starting || m_stop) {
        klog("session: start ignored, a session %s",
             m_isRunning ? "runs" : (m_starting ? "is starting" : "is being saved"));
        co_return;
    }
    setStarting(true);
    m_startFailed = false;
    m_warmUpError.reset();
    co_await runStart();
    if (self)
        setStarting(false);
}

QCoro::Task<void> SessionModel::runStart() {
    QPointer<SessionModel> self(this);
    co_await stopSoundCheck();
    if (!self)
        co_return;

    const QUuid id = QUuid::createUuid();
    m_sessionId = id;
    m_closedByNext.reset();
    // The owner is the account of the start: a sign-out during the session must not leave
    // the session without one, unlisted and never uploaded.
    const QString email = Account::shared().email();
    m_sessionAccount = email.isEmpty() ? std::nullopt : std::optional<QString>(email.toLower());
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

void SessionModel::stopTranscribers() {
    if (m_themTranscriber)
        m_themTranscriber->stop();
    if (m_meTranscriber)
        m_meTranscriber->stop();
}

QCoro::Task<void> SessionModel::startLive(QUuid id) {
    QPointer<SessionModel> self(this);
    const SessionSetup setup = m_coach->setup();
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
    wire(*them);
    if (me)
        wire(*me);
    m_themTranscriber = them;
    m_meTranscriber = me;

    std::optional<QString> failure = co_await failureOf(them->start());
    if (self && !failure && me)
        failure = co_await failureOf(me->start());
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
        call.stop();
        silenceLevels();
        stopTranscribers();
        co_return;
    }

    setRunning(true);
    const QDateTime now = Clock::instance().now();
    setStartedAt(now);
    m_coach->setSessionStarted(now);
    QString listening = QStringLiteral("Listening · ") + them->engineLabel();
    if (!me)
        listening += QStringLiteral(" · your mic isn't transcribed by this recognizer");
    setStatus(listening);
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
    // A follow-up still on its way belongs to this session and is dropped when it comes.
    ++m_followUpGeneration;
    m_questionSpeaker->reset();
    setSpeakingQuestion(false);
    setPreparingFollowUp(false);
    setFollowUp(false);

    m_platform->microphone().stop();
    m_platform->callCapture().stop();
    stopTranscribers();
    m_themTranscriber.reset();
    m_meTranscriber.reset();
    setRunning(false);
    silenceLevels();
    setStatus(QStringLiteral("Stopped · saving…"));

    // A stopped transcriber may still deliver the last text of a turn meanwhile.
    co_await Clock::instance().delay(stopWaitMs);
    if (!self) {
        record->done.complete(false);
        co_return;
    }

    const QList<QUuid> open = m_openSegment.values();
    m_openSegment.clear();
    for (const QUuid& id : open) {
        const qsizetype index = indexOfSegment(m_segments, id);
        if (index >= 0)
            setSegmentFinal(index);
    }

    // The stop (and a quit waiting for it) ends once the session's file is written.
    co_await save(record, record->frozenSegments ? *record->frozenSegments : m_segments);
    if (!self) {
        record->done.complete(false);
        co_return;
    }

    Account& account = Account::shared();
    if (account.currentSessionId() == record->id)
        account.setCurrentSessionId(std::nullopt);
    setStop(nullptr);
    Q_EMIT stopped();
    record->done.complete(true);
}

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

SavedSession SessionModel::buildSession(const StopRecord& record, const QList<Segment>& segments) const {
    SavedSession session;
    session.id = record.id;
    session.startedAt = record.startedAt;
    session.endedAt = Clock::instance().now();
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

QCoro::Task<void> SessionModel::save(std::shared_ptr<StopRecord> record, QList<Segment> segments) {
    QPointer<SessionModel> self(this);
    const SavedSession session = buildSession(*record, segments);
    if (session.turns.isEmpty() && session.answers.isEmpty()) {
        setStatus(QStringLiteral("Stopped · nothing to save"));
        co_return;
    }
    SessionStore& store = SessionStore::shared();
    const SessionStore::SaveResult result = co_await store.save(session);
    if (!self)
        co_return;
    if (result.status == SessionStore::SaveResult::Status::failed) {
        setStatus(QStringLiteral("Couldn't save this session: ") + result.error);
        co_return;
    }
    if (!result.saved()) {
        setStatus(QStringLiteral("Stopped · nothing to save"));
        co_return;
    }
    store.analyse(session);
    setStatus(savedText(session.answers.size(), session.turns.size()));
}

void SessionModel::clear() {
    // The session being saved keeps the transcript it had; the new one starts empty.
    if (m_stop && !m_stop->frozenSegments) {
        QList<Segment> kept = m_segments;
        for (auto it = m_openSegment.cbegin(); it != m_openSegment.cend(); ++it) {
            const qsizetype index = indexOfSegment(kept, it.value());
            if (index >= 0)
                kept[index].isFinal = true;
        }
        m_stop->frozenSegments = kept;
    }
    m_openSegment.clear();
    m_closedByNext.reset();
    resetSegments(QList<Segment>());
    m_coach->clear();
}

// ---- permissions and the sound check ----

QCoro::Task<bool> SessionModel::checkPermissions(bool includeScreenRecording) {
    return permissionCheck(includeScreenRecording, std::nullopt);
}

QCoro::Task<bool> SessionModel::permissionCheck(bool includeScreenRecording,
                                                std::optional<quint64> checkGeneration) {
    QPointer<SessionModel> self(this);
    for (const Permissions::Kind kind : Permissions::allCases) {
        const bool granted = co_await m_platform->isGranted(kind);
        if (!self)
            co_return false;
        if (granted)
            continue;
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
    m_pendingCheck.emplace();
    m_pendingCheck->generation = generation;
    showCheckStarting();
    co_await runSoundCheckStart(generation, includeCallAudio);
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
    setChecking(true);
    setStatus(QStringLiteral("Sound check"));
}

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

// ---- the transcript ----

void SessionModel::wire(LiveTranscriber& transcriber) {
    const Speaker speaker = transcriber.speaker();
    const QPointer<SessionModel> self(this);
    transcriber.onError = [self](const QString& text) {
        onMainThread(self, [text = nfc(text)](SessionModel& model) { model.handleError(text); });
    };
    transcriber.onPartial = [self, speaker](const QString& text) {
        onMainThread(
            self, [speaker, text = nfc(text)](SessionModel& model) { model.handlePartial(speaker, text); });
    };
    if (speaker == Speaker::them) {
        transcriber.onPause = [self](const QString& text) {
            onMainThread(self, [text = nfc(text)](SessionModel& model) { model.handlePause(text); });
        };
    }
    transcriber.onFinal = [self, speaker](const QString& text) {
        onMainThread(self,
                     [speaker, text = nfc(text)](SessionModel& model) { model.handleFinal(speaker, text); });
    };
}

bool SessionModel::isMicMuted() const {
    return m_isSpeakingQuestion || Clock::instance().now() < m_micMutedUntil;
}

void SessionModel::handleError(const QString& text) {
    setStatus(text);
}

void SessionModel::handlePartial(Speaker speaker, const QString& text) {
    if (speaker == Speaker::me && continuesClosedTurn(text)) {
        handleRestOfClosedTurn(text, false);
        return;
    }
    if (speaker == Speaker::me && isMicMuted())
        return;
    updateSegment(speaker, text);
}

void SessionModel::handlePause(const QString& text) {
    if (hasQuestionMark(text) || wordCount(text) >= pauseQuestionWords)
        m_coach->considerQuestion(text, Coach::triggerPause);
}

void SessionModel::handleFinal(Speaker speaker, const QString& text) {
    if (speaker == Speaker::them) {
        if (text.isEmpty()) {
            dropOpenSegment(speaker);
        } else {
            updateSegment(speaker, text);
            closeSegment(speaker);
        }
        m_coach->turnEnded(speaker, text);
        return;
    }
    if (continuesClosedTurn(text)) {
        handleRestOfClosedTurn(text, true);
        return;
    }
    if (isMicMuted())
        return;
    // Decided before the transcript changes, which the echo test reads.
    const bool echo = isEcho(text);
    if (text.isEmpty()) {
        dropOpenSegment(speaker);
    } else {
        updateSegment(speaker, text);
        closeSegment(speaker);
    }
    if (!echo)
        m_coach->turnEnded(speaker, text);
}

bool SessionModel::continuesClosedTurn(const QString& text) {
    if (!m_closedByNext)
        return false;
    // The transcriber reports a turn's whole text so far, so its rest repeats what the
    // closed segment shows; a turn that says something else is the next one (the closed
    // turn may also have ended without a final text).
    const qsizetype index = indexOfSegment(m_segments, *m_closedByNext);
    if (index >= 0 && repeatsWords(normalizedWords(m_segments.at(index).text), normalizedWords(text)))
        return true;
    m_closedByNext.reset();
    return false;
}

void SessionModel::handleRestOfClosedTurn(const QString& text, bool isFinal) {
    const QUuid id = *m_closedByNext;
    if (isFinal)
        m_closedByNext.reset();
    // While the next question is read aloud, the microphone hears the voice too.
    if (isMicMuted())
        return;
    const qsizetype index = indexOfSegment(m_segments, id);
    if (index >= 0)
        setSegmentText(index, text, Clock::instance().now());
}

qsizetype SessionModel::takeOpenSegment(Speaker speaker) {
    const auto open = m_openSegment.constFind(speaker);
    if (open == m_openSegment.cend())
        return -1;
    const qsizetype index = indexOfSegment(m_segments, open.value());
    m_openSegment.remove(speaker);
    return index;
}

void SessionModel::dropOpenSegment(Speaker speaker) {
    const qsizetype index = takeOpenSegment(speaker);
    if (index >= 0)
        removeSegment(index);
}

void SessionModel::updateSegment(Speaker speaker, const QString& text) {
    if (text.isEmpty())
        return;
    if (speaker == Speaker::me && isEcho(text)) {
        dropOpenSegment(Speaker::me);
        return;
    }
    m_coach->heard(speaker, text);
    const QDateTime now = Clock::instance().now();
    const auto open = m_openSegment.constFind(speaker);
    if (open != m_openSegment.cend()) {
        const qsizetype index = indexOfSegment(m_segments, open.value());
        if (index >= 0) {
            setSegmentText(index, text, now);
            return;
        }
    }
    const Segment segment = Segment::make(speaker, text, now);
    m_openSegment.insert(speaker, segment.id);
    appendSegment(segment);
}

void SessionModel::closeSegment(Speaker speaker) {
    const qsizetype index = takeOpenSegment(speaker);
    if (index >= 0)
        setSegmentFinal(index);
}

bool SessionModel::isEcho(const QString& text) const {
    return isEchoOfCall(text, m_segments, Clock::instance().now());
}

// ---- buffers (on the captures' threads) ----

CaptureSource::BufferHandler SessionModel::transcribingHandler(std::shared_ptr<LiveTranscriber> transcriber,
                                                               Speaker side) {
    // The handler keeps its session's transcriber (and only that) alive, so a stopped
    // transcriber can still deliver the last text of a turn.
    const QPointer<SessionModel> self(this);
    const quint64 generation = m_levelGeneration;
    return [self, transcriber, side, generation](const AudioBuffer& buffer) {
        const float level = audioLevel(buffer);
        if (transcriber)
            transcriber->append(buffer, level);
        onMainThread(self, [side, level, generation](SessionModel& model) {
            model.publishLevel(side, level, generation);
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

// ---- the mock interview ----

QCoro::Task<void> SessionModel::startMock(QUuid id) {
    Q_UNUSED(id);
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
    std::shared_ptr<LiveTranscriber> transcriber =
        m_platform->isAnalyzerAvailable() ? m_platform->makeAnalyzer(Speaker::me, locale, std::nullopt)
                                          : m_platform->makeRecognizer(Speaker::me, locale);
    if (!transcriber) {
        m_startFailed = true;
        setStatus(unavailableText(setup.english));
        co_return;
    }
    wire(*transcriber);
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

    if (setup.readQuestionsAloud)
        m_questionSpeaker->prefetch(questions, setup.english);
    setRunning(true);
    const QDateTime now = Clock::instance().now();
    setStartedAt(now);
    m_coach->setSessionStarted(now);
    setQuestionIndex(0);
    setFollowUp(false);
    presentQuestion();
}

void SessionModel::presentQuestion() {
    const SessionSetup setup = m_coach->setup();
    const QStringList questions = setup.questionList();
    // The list is read anew at every step; one that shrank under the index has no question.
    if (m_questionIndex < 0 || m_questionIndex >= questions.size()) {
        klog("mock: no question %d of %lld", m_questionIndex + 1, qlonglong(questions.size()));
        return;
    }
    const QString question = questions.at(m_questionIndex);
    m_currentQuestion = question;
    appendSegment(Segment::make(Speaker::them, question, Clock::instance().now(), true));
    m_coach->answerMockQuestion(question, false);
    setStatus(QStringLiteral("Question %1 of %2").arg(m_questionIndex + 1).arg(questions.size()));
    if (setup.readQuestionsAloud)
        speakQuestion(question);
}

void SessionModel::finishSegment(const QUuid& id) {
    const qsizetype index = indexOfSegment(m_segments, id);
    if (m_openSegment.value(Speaker::me) == id)
        m_openSegment.remove(Speaker::me);
    if (index >= 0)
        setSegmentFinal(index);
}

QString SessionModel::answerSinceQuestion() const {
    qsizetype question = -1;
    for (qsizetype i = m_segments.size() - 1; i >= 0; --i) {
        if (m_segments.at(i).speaker == Speaker::them) {
            question = i;
            break;
        }
    }
    if (question < 0)
        return QString();
    QStringList texts;
    for (qsizetype i = question + 1; i < m_segments.size(); ++i)
        if (m_segments.at(i).speaker == Speaker::me)
            texts.append(m_segments.at(i).text);
    return texts.join(QLatin1Char(' '));
}

void SessionModel::nextQuestion() {
    if (!isMock() || !m_isRunning || m_isPreparingFollowUp)
        return;
    const auto open = m_openSegment.constFind(Speaker::me);
    if (open != m_openSegment.cend()) {
        // The user may still be speaking: the transcriber goes on with this turn, and what
        // it still says of it belongs here, not under the next question.
        const QUuid id = open.value();
        finishSegment(id);
        m_closedByNext = id;
    }

    const SessionSetup setup = m_coach->setup();
    if (setup.followUps && !m_isFollowUp) {
        const QString question = m_currentQuestion;
        const QString answer = answerSinceQuestion();
        setPreparingFollowUp(true);
        setStatus(QStringLiteral("Thinking of a follow-up…"));
        detach(this, followUpStep(QPointer<SessionModel>(this), m_sessionId.value_or(QUuid()),
                                  ++m_followUpGeneration, question, answer, setup));
        return;
    }
    advance();
}

QCoro::Task<void> SessionModel::followUpStep(QPointer<SessionModel> self, QUuid sessionId, quint64 generation,
                                             QString question, QString answer,
                                             std::optional<SessionSetup> setup) {
    SharedResult<std::optional<QString>> result;
    const Clock::TimerId limit = armFollowUpLimit(result);
    detach(self.data(), runFollowUpRequest(result, question, answer, setup));
    const std::optional<QString> followUp = co_await result;
    Clock::instance().cancel(limit);

    // A reply for a session that has stopped (or for an older request) is dropped.
    if (!self || !self->m_isRunning || self->m_sessionId != sessionId ||
        self->m_followUpGeneration != generation)
        co_return;
    self->setPreparingFollowUp(false);
    if (followUp && !isBlank(*followUp))
        self->presentFollowUp(*followUp);
    else
        self->advance();
}

QCoro::Task<void> SessionModel::runFollowUpRequest(SharedResult<std::optional<QString>> result,
                                                   QString question, QString answer,
                                                   std::optional<SessionSetup> setup) {
    std::optional<QString> followUp = co_await requestFollowUp(question, answer, setup);
    if (!result.isDone())
        result.complete(followUp);
}

QCoro::Task<std::optional<QString>> SessionModel::requestFollowUp(QString question, QString answer,
                                                                  std::optional<SessionSetup> setup) {
    if (spaceSeparatedWordCount(answer) < followUpMinWords)
        co_return std::nullopt;
    const QString path = QStringLiteral("api/follow-up");
    const std::optional<QJsonValue> body = followUpBody(question, answer, setup);
    const QByteArray method("POST");
    std::optional<QString> followUp;
    try {
        ServiceRequest request = co_await Account::shared().authorizedRequest(path, method, body);
        request.request.setTransferTimeout(int(followUpTimeoutMs));
        const QByteArray reply = co_await Account::shared().send(std::move(request));
        followUp = Reply::fromJson(reply).followUp;
    } catch (...) {
        // Any failure is the same as no follow-up: the interview moves on.
        followUp.reset();
    }
    co_return followUp;
}

void SessionModel::presentFollowUp(const QString& text) {
    const SessionSetup setup = m_coach->setup();
    setFollowUp(true);
    m_currentQuestion = text;
    appendSegment(
        Segment::make(Speaker::them, QStringLiteral("Follow-up: ") + text, Clock::instance().now(), true));
    m_coach->answerMockQuestion(text, true);
    setStatus(QStringLiteral("Follow-up to question %1").arg(m_questionIndex + 1));
    if (setup.readQuestionsAloud)
        speakQuestion(text);
}

void SessionModel::advance() {
    setFollowUp(false);
    const qsizetype count = m_coach->setup().questionList().size();
    if (m_questionIndex + 1 >= count) {
        // The only way a mock ends by itself.
        detach(this, stop());
        return;
    }
    setQuestionIndex(m_questionIndex + 1);
    presentQuestion();
}

void SessionModel::speakQuestion(const QString& text) {
    setSpeakingQuestion(true);
    const QPointer<SessionModel> self(this);
    m_questionSpeaker->speak(text, m_coach->setup().english, [self] {
        if (!self)
            return;
        self->setSpeakingQuestion(false);
        self->m_micMutedUntil = Clock::instance().now().addMSecs(micMuteAfterQuestionMs);
    });
}
