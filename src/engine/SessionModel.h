#pragma once

#include "model/SavedSession.h"
#include "model/Segment.h"
#include "model/SessionSetup.h"
#include "model/Speaker.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include "audio/LiveTranscriber.h"
#include "audio/Permissions.h"
#include "engine/CaptureSource.h"
#include "engine/SessionPlatform.h"
#include "platform/SharedResult.h"
#include <QCoroTask>
#endif
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class Coach;
class MockInterview;
class TurnHandOff;

// The session engine: the one object that starts, runs and ends an interview session, live
// or mock, and that the windows watch while it runs. It owns the coach, the transcript with
// its hand-off of the transcribers' text to the coach (TurnHandOff), the mock interview's
// question flow (MockInterview) and (through its platform) the two captures for the life of
// the process, and for each session the transcribers.
//
// While a session runs, audio buffers are measured and handed to their transcriber on the
// capture's thread; everything else (transcriber text, levels, the user's controls) runs on
// the main thread, where all of this object's state lives. No operation throws: every
// failure ends as a status text.
//
// Times come from Clock::instance(): its wall time for the session's start, its delays for
// the stop's wait.
class SessionModel : public QObject {
    Q_OBJECT
    // The running transcript, oldest segment first. Besides segmentsChanged, each change is
    // told precisely (segmentAppended, segmentChanged, …) for views that follow it row by
    // row, such as TranscriptModel.
    Q_PROPERTY(QList<Segment> segments READ segments NOTIFY segmentsChanged)
    // A live session or mock interview runs (set once a start has succeeded).
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    // A start is under way: not running yet, not given up yet.
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
    // A stop is under way: the session no longer runs, its wait for late text and its save
    // have not finished. Start and Start/Stop do nothing meanwhile.
    Q_PROPERTY(bool isStopping READ isStopping NOTIFY isStoppingChanged)
    // A sound check runs: the level meters move, nothing is transcribed.
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    // A sound check's start is under way (permissions, captures starting): not checking yet,
    // not failed yet, not called off.
    Q_PROPERTY(bool isCheckStarting READ isCheckStarting NOTIFY isCheckStartingChanged)
    // Mock only: the zero-based index of the question in the setup's list.
    Q_PROPERTY(int questionIndex READ questionIndex NOTIFY questionIndexChanged)
    // Mock only: a question is being read aloud (the microphone's text is ignored meanwhile).
    Q_PROPERTY(bool isSpeakingQuestion READ isSpeakingQuestion NOTIFY isSpeakingQuestionChanged)
    // Mock only: the question being asked is a follow-up.
    Q_PROPERTY(bool isFollowUp READ isFollowUp NOTIFY isFollowUpChanged)
    // Mock only: a follow-up question is being asked of the service.
    Q_PROPERTY(bool isPreparingFollowUp READ isPreparingFollowUp NOTIFY isPreparingFollowUpChanged)
    // The one-line status the panel and the wizard show.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // Levels of the last call-audio and microphone buffers, 0 to 1.
    Q_PROPERTY(float systemLevel READ systemLevel NOTIFY systemLevelChanged)
    Q_PROPERTY(float micLevel READ micLevel NOTIFY micLevelChanged)
    // Start of the running session; after it ends, the last session's start.
    Q_PROPERTY(std::optional<QDateTime> startedAt READ startedAt NOTIFY startedAtChanged)
    // The panel windows float above other windows; the window layer applies it
    // (applyKeepOnTop).
    Q_PROPERTY(bool keepOnTop READ keepOnTop WRITE setKeepOnTop NOTIFY keepOnTopChanged)
    // The coach's setup is a mock interview.
    Q_PROPERTY(bool isMock READ isMock NOTIFY isMockChanged)

public:
    // The wait for the last text of a turn after the transcribers have stopped.
    static constexpr qint64 stopWaitMs = 1500;
    // A stop waits on past stopWaitMs while a transcriber still recognizes the audio captured
    // before the stop (isFinishing), up to this long in all; then it saves what there is and
    // says what was left out. A recognizer at half real time finishes the most it can be
    // behind (PocketSphinxEngine::maxBacklog, 15 s of audio) in 30 s.
    static constexpr qint64 stopDecodeLimitMs = 35000;
    // The status says the transcript is behind the call once a recognizer is this many
    // seconds behind the audio, and no longer once it is under lagClearedSeconds.
    static constexpr double lagToTellSeconds = 5.0;
    static constexpr double lagClearedSeconds = 2.0;
    // The call side ends a turn after this much quiet (seconds); the microphone keeps its
    // transcriber's default.
    static constexpr double callSilenceToEndTurn = 0.9;

    // platform: the machine to run on; the real one (sound server, pocketsphinx) when null.
    explicit SessionModel(std::unique_ptr<SessionPlatform> platform = nullptr, QObject* parent = nullptr);
    ~SessionModel() override;

    // The engine's own coach, the same object for the engine's whole life.
    Coach& coach() const { return *m_coach; }
    // The machine it runs on: the windows ask it which permissions are missing, ask for
    // one, or open its settings.
    SessionPlatform& platform() const { return *m_platform; }

    // ---- published state ----

    const QList<Segment>& segments() const;
    bool isRunning() const { return m_isRunning; }
    bool isStarting() const { return m_starting; }
    bool isStopping() const { return m_stop != nullptr; }
    // While a stop is under way, the session it is saving, as it stands (isStoppingChanged
    // tells when this starts and ends): the home window shows it from the moment it reopens.
    // None otherwise, and none while nothing was said or answered (nothing will be saved).
    std::optional<SavedSession> sessionBeingSaved() const;
    bool isChecking() const { return m_isChecking; }
    bool isCheckStarting() const { return m_checkStarting; }
    int questionIndex() const;
    bool isSpeakingQuestion() const;
    bool isFollowUp() const;
    bool isPreparingFollowUp() const;
    QString status() const { return m_status; }
    float systemLevel() const { return m_systemLevel; }
    float micLevel() const { return m_micLevel; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    bool keepOnTop() const { return m_keepOnTop; }
    void setKeepOnTop(bool keepOnTop);
    bool isMock() const;

    // The question or follow-up being asked in a mock, as spoken; empty when none.
    QString currentQuestion() const;

    // ---- the lifecycle ----

    // Starts a live session or mock interview from the coach's setup. Does nothing while a
    // session runs, another start is under way or a stop is under way (isStopping): a
    // session being saved is never mixed with a new one.
    QCoro::Task<void> start();
    // Ends the running session: silences the question voice, stops the captures and the
    // transcribers, then after 1.5 s closes the open segments and saves the session. A stop
    // that comes while another is under way waits for that one and does nothing itself; one
    // without a running session does nothing.
    QCoro::Task<void> stop();
    // stop() while a session runs, start() while nothing runs; nothing while a stop is under
    // way, so a second press during the stop's wait starts no hidden session.
    QCoro::Task<void> toggle();
    // Finishes what runs, for a quit that must not lose the session: stops a running
    // session, or waits for a stop under way, until its wait and its save are done. Returns
    // at once when no session runs or stops (a start under way is left to itself: nothing of
    // it needs saving yet). The debrief the save starts is not waited for.
    QCoro::Task<void> finish();
    // Empties the transcript and forgets the coach's listening state; the answer log, the
    // status, the levels and the last session's id and start stay. A session being saved
    // keeps its own transcript.
    void clear();

    // ---- the sound check ----

    // Moves the level meters from the microphone and, when includeCallAudio, the call audio,
    // without transcribing, and has the platform load the session's transcribers meanwhile.
    // Does nothing while a session runs or starts, or a check runs or starts.
    QCoro::Task<void> startSoundCheck(bool includeCallAudio);
    // Stops the check; a check still starting is called off at once: it stops waiting,
    // nothing it started keeps running and it changes nothing later. Without a check,
    // nothing changes.
    QCoro::Task<void> stopSoundCheck();

    // ---- the mock interview ----

    // Next: finishes the user's open segment, then asks for a follow-up (follow-ups on, the
    // question is not one) or moves to the next question; after the last one the session
    // stops. Does nothing unless a mock runs and no follow-up is being prepared.
    void nextQuestion();
    // Reads the text aloud in the setup's language; the microphone's text is ignored until
    // 0.5 s after the voice has ended.
    void speakQuestion(const QString& text);

Q_SIGNALS:
    // The transcript, change by change. An "about to" signal comes before segments()
    // changes, the other one after; segmentsChanged follows each of them. Segments are
    // only ever appended at the end. A text update that leaves the text as it was emits
    // nothing.
    void segmentAboutToBeAppended(int index);
    void segmentAppended(int index);
    // The segment at index changed: its text or its final flag.
    void segmentChanged(int index);
    void segmentAboutToBeRemoved(int index);
    void segmentRemoved(int index);
    // The whole transcript is replaced (cleared for a new session).
    void segmentsAboutToBeReset();
    void segmentsReset();
    void segmentsChanged();
    void isRunningChanged();
    void isStartingChanged();
    void isStoppingChanged();
    void isCheckingChanged();
    void isCheckStartingChanged();
    void questionIndexChanged();
    void isSpeakingQuestionChanged();
    void isFollowUpChanged();
    void isPreparingFollowUpChanged();
    void statusChanged();
    void systemLevelChanged();
    void micLevelChanged();
    void startedAtChanged();
    void keepOnTopChanged();
    void isMockChanged();
    // A stop has finished: saved (or not) and the account's session id released.
    void stopped();

private:
    // The engine's tests reach the state and steps below through this seam (tests/support);
    // the windows never do.
    friend class SessionModelTestSeam;

    // What a stop saves: its own session, unaffected by what happens after the stop began.
    struct StopRecord {
        QUuid id;
        QDateTime startedAt;
        SessionSetup setup;
        // The account signed in when the session started; a sign-out meanwhile does not
        // leave the session without its owner.
        std::optional<QString> account;
        // The transcript as it was when clear() emptied it during the wait; the live
        // transcript otherwise.
        std::optional<QList<Segment>> frozenSegments;
        SharedResult<bool> done;
    };

    // A sound check whose start has not finished.
    struct PendingCheck {
        quint64 generation = 0;
        bool cancelled = false;
    };

    // ---- state of a session that only the engine reads ----

    // Id of the running session; after it ends, the last session's id.
    std::optional<QUuid> sessionId() const { return m_sessionId; }

    // ---- setters every write goes through ----

    // Shows the text and logs it ("status: …").
    void setStatus(const QString& text);
    void setRunning(bool running);
    void setStarting(bool starting);
    void setStop(std::shared_ptr<StopRecord> record);

    // ---- permissions ----

    // Probes the microphone, speech recognition and (only when includeScreenRecording) call
    // audio in that order, asking for each one that is missing; the first refusal becomes
    // the status and ends the check. Whether everything needed is granted.
    QCoro::Task<bool> checkPermissions(bool includeScreenRecording);

    // ---- service requests ----

    // Registers the session with the service ("api/live/start", "api/mocks/start"); a
    // failure is only logged.
    QCoro::Task<void> registerSession(QUuid id);
    // Asks the service to prepare answering ("api/answer/warm"); the description of a
    // failure other than a transport error, else none.
    static QCoro::Task<std::optional<QString>> warmUp(SessionSetup setup);

    // ---- fixed texts ----

    static QString savedText(qsizetype answers, qsizetype turns);
    // Added to the stop's last status when it saved before recognition had caught up.
    static QString untranscribedText(double seconds);
    static QString behindText(const QString& listening);

    QCoro::Task<void> runStart();
    QCoro::Task<void> startLive(QUuid id);
    QCoro::Task<void> startMock(QUuid id);
    QCoro::Task<void> runStop(std::shared_ptr<StopRecord> record);
    QCoro::Task<void> runSoundCheckStart(quint64 generation, bool includeCallAudio);
    // The permission check of a start or (with its generation) of a sound check, which
    // leaves the status alone once the check has been called off.
    QCoro::Task<bool> permissionCheck(bool includeScreenRecording, std::optional<quint64> checkGeneration);
    static QCoro::Task<void> warmUpTask(QPointer<SessionModel> self, QUuid id, SessionSetup setup);

    // Forgets the session id in the account unless the session runs.
    void releaseSession(const QUuid& id);
    // Writes the finished session, waiting until its file is written, and starts its
    // debrief; shows the outcome.
    QCoro::Task<void> save(std::shared_ptr<StopRecord> record, QList<Segment> segments,
                           double untranscribed = 0.0);
    // Waits from the stop's first wait on until none of the transcribers still recognizes what
    // was captured before the stop, up to stopDecodeLimitMs in all; the seconds of audio left
    // unrecognized then.
    QCoro::Task<double> waitForTranscribers(std::vector<std::shared_ptr<LiveTranscriber>> transcribers);
    // Passes on what the transcriber says through the hand-off's callbacks while `open` is
    // set: once a stop has saved, a transcriber still recognizing reaches nothing.
    static void gateCallbacks(LiveTranscriber& transcriber, const std::shared_ptr<std::atomic<bool>>& open);
    // The transcribers' onFinished: tells the stop's wait on the main thread.
    std::function<void()> finishedHandler();
    bool transcribersFinishing() const;
    void transcriberFinished();
    SavedSession buildSession(const StopRecord& record, const QList<Segment>& segments) const;
    // Stops both transcribers of a failed start.
    void stopTranscribers();
    bool checkCancelled(quint64 generation) const;

    // The buffer handlers, which run on the captures' threads.
    CaptureSource::BufferHandler transcribingHandler(std::shared_ptr<LiveTranscriber> transcriber,
                                                     Speaker side);
    CaptureSource::BufferHandler levelHandler(Speaker side);
    CaptureSource::StopHandler callStopHandler();
    CaptureSource::StopHandler micStopHandler();
    // Publishes a level measured while the handlers of generation `generation` were in
    // force; one measured before a stop (still queued when it came) is dropped.
    void publishLevel(Speaker side, float level, quint64 generation);
    // Tells in the status when a transcriber of the running session is behind the audio.
    void publishLag(Speaker side, double seconds, quint64 generation);
    // Puts both meters to 0 and drops every level still on its way from the captures.
    void silenceLevels();

    void setChecking(bool checking);
    // Publishes isCheckStarting from the pending check.
    void showCheckStarting();
    void setSystemLevel(float level);
    void setMicLevel(float level);
    void setStartedAt(const std::optional<QDateTime>& at);

    std::unique_ptr<SessionPlatform> m_platform;
    Coach* m_coach = nullptr;
    TurnHandOff* m_handOff = nullptr;
    MockInterview* m_mock = nullptr;

    // Published.
    bool m_isRunning = false;
    bool m_isChecking = false;
    bool m_checkStarting = false;
    QString m_status;
    float m_systemLevel = 0;
    float m_micLevel = 0;
    std::optional<QDateTime> m_startedAt;
    bool m_keepOnTop = true;
    bool m_isMock = false;

    std::optional<QUuid> m_sessionId;
    std::shared_ptr<LiveTranscriber> m_themTranscriber;
    std::shared_ptr<LiveTranscriber> m_meTranscriber;
    // Open while the running session's transcribers may reach the transcript and the coach.
    std::shared_ptr<std::atomic<bool>> m_transcriptOpen;
    // The running live session's listening status, and the transcribers' lag behind the audio.
    QString m_listeningStatus;
    double m_lag[2] = {0.0, 0.0};
    bool m_toldLag = false;
    // The account signed in when the running session started.
    std::optional<QString> m_sessionAccount;
    // Raised whenever the meters are put to 0; levels of an older generation are dropped.
    quint64 m_levelGeneration = 0;

    // Guards.
    bool m_starting = false;
    // Whether the start under way has failed (its status is a failure or a refusal).
    bool m_startFailed = false;
    // The warm-up's error that came while its session was still starting; shown once it runs.
    std::optional<QString> m_warmUpError;
    std::shared_ptr<StopRecord> m_stop;
    // The stop's transcribers while it waits for them to finish, and the end of that wait.
    std::vector<std::shared_ptr<LiveTranscriber>> m_finishing;
    std::optional<SharedResult<bool>> m_transcribersFinished;
    std::optional<PendingCheck> m_pendingCheck;
    quint64 m_checkGeneration = 0;
};
