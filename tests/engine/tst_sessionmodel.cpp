// The session engine end to end on fakes: fake captures and transcribers played by the test,
// the fake service, and a fake clock for every wait. Its transcript and hand-off are
// tst_turnhandoff's, its mock interview's question flow tst_mockinterview's.
#include "CannedReplies.h"
#include "FakeStream.h"
#include "RunTask.h"
#include "SessionModelFixture.h"
#include "TestEnv.h"

#include "audio/CaptureError.h"
#include "audio/TranscriberError.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "model/ValueText.h"
#include "service/Account.h"
#include "store/SessionStore.h"

#include <QSignalSpy>
#include <functional>
#include <thread>

namespace {

// Runs whole sessions and sound checks through a SessionModel on fake captures, transcribers,
// service and clock, and judges them by status, segments, requests and saved files. A test first
// arranges refusals, start errors or holds on the platform, because a start reads them as it goes.
// It then starts the model and plays words through them() and me() or buffers through the
// captures. pump() has to come between playing and checking, since that work reaches the model on
// the main thread. The clock moves only when a test advances it, while file writes and service
// requests take real time and are polled for.
std::exception_ptr captureError(CaptureError::Kind kind) {
    return std::make_exception_ptr(CaptureError(kind));
}

} // namespace

// QObject has to be the first base, as moc requires with multiple inheritance. Qt Test finds the
// private slots by name: a slot ending in _data supplies the rows for the slot of the same name,
// and the rest run as tests.
class TestSessionModel : public QObject, protected SessionModelFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row. Rows such as those
    // of startFailures leave refusals and start errors behind on the platform, so they depend on
    // setUp() for a fresh start.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // ---- state ----

    void initialState() {
        QCOMPARE(model->status(), QStringLiteral("Ready"));
        QVERIFY(model->keepOnTop());
        QVERIFY(model->segments().isEmpty());
        QCOMPARE(model->systemLevel(), 0.0f);
        QCOMPARE(model->micLevel(), 0.0f);
        QVERIFY(!seam().themTranscriber());
        QVERIFY(!seam().meTranscriber());
        QVERIFY(!model->isRunning());
        QVERIFY(!model->isChecking());
        QCOMPARE(model->startedAt(), std::nullopt);
        QCOMPARE(seam().micMutedUntil(), Coach::distantPast());
    }

    // Setting a status writes a log line even when the text is unchanged, while statusChanged
    // fires only on a change: One, One, Two gives three lines and two signals. Other tests rely on
    // the log lines to count how often a session was saved.
    void everyStatusIsLogged() {
        QSignalSpy changed(model.get(), &SessionModel::statusChanged);
        seam().setStatus(QStringLiteral("One"));
        seam().setStatus(QStringLiteral("One"));
        seam().setStatus(QStringLiteral("Two"));
        QCOMPARE(logCount(QStringLiteral("status: One")), 2);
        QCOMPARE(logCount(QStringLiteral("status: Two")), 1);
        QCOMPARE(changed.count(), 2);
    }

    // ---- the live main road ----

    void liveMainRoad() {
        startWith(liveSetup());
        QVERIFY(model->isRunning());
        QCOMPARE(model->status(), QStringLiteral("Listening · on-device"));
        const QUuid id = seam().sessionId().value();
        QCOMPARE(Account::shared().currentSessionId(), std::optional<QUuid>(id));
        // The model and the coach must hold the same instant. The session's answers are picked by
        // the time it started, so two different starts could drop an answer or let in an older
        // one.
        QCOMPARE(model->startedAt(), std::optional<QDateTime>(coachSeam().sessionStarted()));

        // The service heard of the session, and the warm-up goes out alongside.
        const auto registration = service().last("POST", "/api/live/start");
        QVERIFY(registration);
        QCOMPARE(registration->json().value(QStringLiteral("sessionId")).toString(), uuidLower(id));
        QCOMPARE(registration->json().value(QStringLiteral("roleId")).toString(),
                 uuidLower(*liveSetup().roleId));
        // The warm-up runs beside the start rather than as a step of it, so it may not have
        // arrived yet and is waited for. The registration above is already there when the start
        // returns.
        QVERIFY(service().waitForRequest("POST", "/api/answer/warm"));

        // Both speakers on the analyzer; the call side ends turns sooner.
        QCOMPARE(platform->made.size(), 2);
        QVERIFY(them()->isAnalyzer && me()->isAnalyzer);
        // The call side is given 0.9 s of silence as the end of a turn. The microphone side is
        // given no value at all, which the next check pins down.
        QCOMPARE(them()->silenceToEndTurn, std::optional<double>(0.9));
        QCOMPARE(me()->silenceToEndTurn, std::nullopt);
        QCOMPARE(them()->localeId, QStringLiteral("en-AU"));
        QVERIFY(platform->call.isRunning() && platform->mic.isRunning());

        // Audio from the capture threads: appended there, levels published here.
        std::thread callThread([this] {
            // Two real threads deliver at once, as two captures would, so the handlers have to
            // cope with calls from outside the main thread, one on each side.
            for (int i = 0; i < 10; ++i)
                platform->call.deliver(FakeCapture::bufferAtLevel(0.5f));
        });
        std::thread micThread([this] {
            for (int i = 0; i < 10; ++i)
                platform->mic.deliver(FakeCapture::bufferAtLevel(0.25f, 2048));
        });
        callThread.join();
        micThread.join();
        // Checked before pump(): the buffers were appended on the delivering threads, so all ten
        // are counted once the threads are joined. The levels below need the event loop first.
        QCOMPARE(them()->buffers.load(), 10);
        QCOMPARE(me()->buffers.load(), 10);
        pump();
        // The level is a float worked out from samples, so it is compared in whole hundredths: 0.5
        // becomes 50 and a tiny rounding error does no harm.
        QCOMPARE(qRound(model->systemLevel() * 100), 50);
        QCOMPARE(qRound(model->micLevel() * 100), 25);

        // Partials, then a question mark that holds for 0.3 s: one answer, streamed.
        auto stream = std::make_shared<FakeStream>();
        // The reply has to be queued before the clock moves past the question mark's hold, because
        // that advance is what sends the request.
        service().enqueue("POST", "/api/answer", FakeReply::stream(stream));
        them()->partial(QStringLiteral("Tell me about"));
        clock->advance(200);
        them()->partial(QStringLiteral("Tell me about a time"));
        clock->advance(200);
        // The question mark first appears here, 400 ms after the first partial. The hold runs from
        // this point, so the request is due at 700 ms, after the 300 ms advance below.
        them()->partial(kQuestion);
        pump();
        // Only partials have come so far, so the turn is one open segment, shown with a trailing
        // ellipsis. The three partials replaced each other instead of adding three segments.
        QCOMPARE(segmentTexts(model->segments()), QStringList{QStringLiteral("Panel:") + kQuestion + "…"});
        clock->advance(300);
        QVERIFY(stream->waitForRequest());
        const auto request = service().last("POST", "/api/answer");
        QCOMPARE(request->header("X-Session-Id"), uuidLower(id).toUtf8());
        clock->advance(400);
        // The final text repeats the question while its answer is still under way. It must not ask
        // again, which the request count of 1 further down confirms.
        them()->final(kQuestion);
        pump();

        stream->send("I led the billing migration last year.\n");
        // The stream is still open here. The first line has to show as soon as it arrives, not
        // when the whole answer is complete.
        QTRY_COMPARE(coach().suggestion()->text, QStringLiteral("I led the billing migration last year.\n"));
        stream->send("We moved every invoice to events.\n");
        stream->send("Invoice errors fell by forty percent.");
        stream->finish();
        QVERIFY(answerSettled());
        QCOMPARE(coach().suggestion()->text, kAnswer);
        QCOMPARE(service().count("POST", "/api/answer"), 1);

        // The user reads the answer aloud: the prompter follows.
        QCOMPARE(coach().currentLine(), 0);
        me()->partial(QStringLiteral("I led the billing migration last year we moved every invoice"));
        pump();
        QVERIFY(coach().currentLine() >= 1);
        me()->final(QStringLiteral("I led the billing migration last year we moved every invoice to events"));
        pump();

        // Stop: everything ends at once; the last final text still arrives during the wait.
        model->stop();
        // The task returned by stop() is not awaited. A QCoro task runs at once up to its first
        // suspension, so whatever must end immediately has ended when the call returns, and only
        // the wait and the save are left.
        QVERIFY(!model->isRunning());
        QCOMPARE(model->status(), QStringLiteral("Stopped · saving…"));
        QVERIFY(!platform->call.isRunning() && !platform->mic.isRunning());
        QVERIFY(them()->stops >= 1 && me()->stops >= 1);
        // The model has let go of both transcribers, but them() still reaches the fake. That lets
        // the test play words that a real recognizer would bring out after the stop.
        QVERIFY(!seam().themTranscriber() && !seam().meTranscriber());
        QCOMPARE(model->systemLevel(), 0.0f);
        // This text stays a partial, with no final after it. It must still be saved as the third
        // turn, and its segment must be final afterwards.
        them()->partial(QStringLiteral("Thanks, that is helpful"));
        pump();
        // The wait is written out in numbers here: at 1499 ms nothing has been saved, and the next
        // millisecond ends the wait at 1500. Other tests use SessionModel::stopWaitMs and would
        // move along with a changed constant; this one would fail.
        clock->advance(1499);
        QVERIFY(sessionFiles().isEmpty());
        clock->advance(1);
        QTRY_VERIFY(!model->isStopping());

        QCOMPARE(sessionFiles().size(), 1);
        const SavedSession saved = savedSession();
        QCOMPARE(saved.id, id);
        QCOMPARE(saved.account, std::optional<QString>(kEmail));
        // Three turns: the question, the answer read aloud, and the closing words that came during
        // the stop's wait.
        QCOMPARE(saved.turns.size(), 3);
        QCOMPARE(saved.turns.at(0).speaker, QStringLiteral("Panel"));
        QCOMPARE(saved.turns.at(0).text, kQuestion);
        QCOMPARE(saved.turns.at(1).speaker, QStringLiteral("You"));
        QCOMPARE(saved.turns.at(2).text, QStringLiteral("Thanks, that is helpful"));
        QCOMPARE(saved.answers.size(), 1);
        QCOMPARE(saved.answers.first().question, kQuestion);
        QCOMPARE(saved.answers.first().trigger, std::optional<QString>(Coach::triggerQuestionMark));
        QVERIFY(saved.answers.first().waitMs.has_value());
        QCOMPARE(model->status(), QStringLiteral("Saved · 1 answer, 3 turns"));
        QCOMPARE(SessionStore::shared().lastSavedID(), id);
        // The current session id outlives the stop and is cleared only with the save.
        // startAndToggleDuringTheStopWaitDoNothing checks that it is still set during the wait.
        QCOMPARE(Account::shared().currentSessionId(), std::nullopt);
        QVERIFY(model->segments().last().isFinal);
        QVERIFY(service().waitForRequest("POST", "/api/feedback"));
        QTest::qWait(100);
        // The request was already seen once. The real 100 ms before this check gives an unwanted
        // second one time to arrive, as a count taken at once would prove little.
        QCOMPARE(service().count("POST", "/api/feedback"), 1);
    }

    // Without the analyzer the model falls back to the plain recognizer, which gets the call side
    // only. The microphone is still captured for its meter, but no transcriber is made for it, and
    // the status has to tell the user so.
    void recognizerPathTranscribesTheCallOnly() {
        platform->analyzerAvailable = false;
        startWith(liveSetup());
        QVERIFY(model->isRunning());
        QCOMPARE(platform->made.size(), 1);
        QVERIFY(!them()->isAnalyzer);
        QVERIFY(!seam().meTranscriber());
        QCOMPARE(model->status(),
                 QStringLiteral("Listening · on-device · your mic isn't transcribed by this recognizer"));
        // The microphone still moves its meter.
        platform->mic.deliver(FakeCapture::bufferAtLevel(0.6f, 2048));
        pump();
        QCOMPARE(qRound(model->micLevel() * 100), 60);
    }

    // ---- each failure step of a start ----

    void startFailures_data() {
        QTest::addColumn<bool>("mock");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("transcribers");

        // The expected reasons are taken from the error types themselves, so rewording an error
        // does not break the rows. What they check is the prefix, which tells the failing step.
        const QString transcriberText =
            TranscriberError(TranscriberError::Kind::unsupportedLocale).description();
        const QString noMic = CaptureError(CaptureError::Kind::noMicrophone).description();
        const QString noOutput = CaptureError(CaptureError::Kind::noOutputDevice).description();
        QTest::newRow("microphone refused")
            << false << "permission:microphone"
            << SessionModelTestSeam::refusalText(Permissions::Kind::microphone) << 0;
        QTest::newRow("speech refused") << false << "permission:speech"
                                        << SessionModelTestSeam::refusalText(Permissions::Kind::speech) << 0;
        QTest::newRow("call audio refused")
            << false << "permission:screenRecording"
            << SessionModelTestSeam::refusalText(Permissions::Kind::screenRecording) << 0;
        QTest::newRow("no recognizer")
            << false << "recognizer"
            << "Speech recognition isn't available for English (Australia) on this "
               "computer."
            << 0;
        // Both transcribers exist although the call's own start fails, so the microphone's has to
        // be stopped as well.
        QTest::newRow("call transcriber")
            << false << "transcriber:them"
            << QStringLiteral("Transcription failed to start: ") + transcriberText << 2;
        QTest::newRow("microphone transcriber")
            << false << "transcriber:me"
            << QStringLiteral("Transcription failed to start: ") + transcriberText << 2;
        QTest::newRow("call capture")
            << false << "capture:call" << QStringLiteral("Couldn't capture call audio: ") + noOutput << 2;
        QTest::newRow("microphone") << false << "capture:mic"
                                    << QStringLiteral("Microphone failed to start: ") + noMic << 2;
        QTest::newRow("mock: no questions") << true << "questions"
                                            << "This mock interview has no questions." << 0;
        QTest::newRow("mock: microphone refused")
            << true << "permission:microphone"
            << SessionModelTestSeam::refusalText(Permissions::Kind::microphone) << 0;
        QTest::newRow("mock: transcriber")
            << true << "transcriber:me" << QStringLiteral("Transcription failed to start: ") + transcriberText
            << 1;
        QTest::newRow("mock: microphone")
            << true << "capture:mic" << QStringLiteral("Microphone failed to start: ") + noMic << 1;
    }
    void startFailures() {
        QFETCH(bool, mock);
        QFETCH(QString, failure);
        QFETCH(QString, status);
        QFETCH(int, transcribers);

        SessionSetup setup = mock ? mockSetup(3, false) : liveSetup();
        // The failure is written as kind:what. "transcriber:them" splits into "transcriber" and
        // "them"; "recognizer" and "questions" have no colon, so their second part is empty and
        // goes unused.
        const QString kind = failure.section(':', 0, 0);
        const QString what = failure.section(':', 1);
        if (kind == "permission") {
            const Permissions::Kind permission = what == "microphone" ? Permissions::Kind::microphone
                                                 : what == "speech"   ? Permissions::Kind::speech
                                                                      : Permissions::Kind::screenRecording;
            platform->granted.insert(permission, false);
        } else if (kind == "recognizer") {
            // Both have to be missing. With only the analyzer gone the session would still start
            // on the plain recognizer, as recognizerPathTranscribesTheCallOnly shows.
            platform->analyzerAvailable = false;
            platform->recognizerAvailable = false;
        } else if (kind == "transcriber") {
            // The error is stored for one speaker only, so the other side could have started. The
            // stop check below therefore also covers a transcriber that did not fail.
            platform->startErrors.insert(
                what == "them" ? Speaker::them : Speaker::me,
                std::make_exception_ptr(TranscriberError(TranscriberError::Kind::unsupportedLocale)));
        } else if (kind == "capture" && what == "call") {
            platform->call.startError = captureError(CaptureError::Kind::noOutputDevice);
        } else if (kind == "capture") {
            platform->mic.startError = captureError(CaptureError::Kind::noMicrophone);
        } else if (kind == "questions") {
            // Three lines holding nothing but spaces: the text is not empty, yet there is no
            // question in it, so blank lines must not count as questions.
            setup.questionsText = QStringLiteral("\n   \n");
        }

        startWith(setup);
        QCOMPARE(model->status(), status);
        QVERIFY(!model->isRunning());
        QVERIFY(!model->isStarting());
        // A failed start takes back the account's current session id, while the model keeps its
        // own, as the next check shows. Later requests are then not tied to a session that never
        // ran.
        QCOMPARE(Account::shared().currentSessionId(), std::nullopt);
        QVERIFY(seam().sessionId().has_value());
        QCOMPARE(platform->made.size(), transcribers);
        for (const auto& transcriber : std::as_const(platform->made))
            QVERIFY2(transcriber->stops >= 1, "a transcriber of a failed start runs on");
        QVERIFY(!platform->call.isRunning());
        // Checked for every row, including those where the other capture is the one that failed: a
        // capture that had already started must not go on recording.
        QVERIFY(!platform->mic.isRunning());
        // The service still heard of it; nothing is asked for a mock without questions.
        QCOMPARE(service().count("POST", mock ? "/api/mocks/start" : "/api/live/start"), 1);
        if (kind == "questions")
            QVERIFY(platform->probed.isEmpty());
        // A failed start leaves nothing to save.
        QTest::qWait(50);
        QVERIFY(sessionFiles().isEmpty());
    }

    void permissionsInOrder_data() {
        QTest::addColumn<bool>("mock");
        QTest::addColumn<QList<int>>("missing"); // Permissions::Kind values
        QTest::addColumn<QList<int>>("requested");
        QTest::addColumn<bool>("runs");

        const int mic = int(Permissions::Kind::microphone);
        const int speech = int(Permissions::Kind::speech);
        const int screen = int(Permissions::Kind::screenRecording);
        // Two permissions are missing, but the start stops at the first refusal. The user is asked
        // for the microphone and never gets to the speech request in the same start.
        QTest::newRow("microphone and speech: only the first")
            << false << QList<int>{mic, speech} << QList<int>{mic} << false;
        QTest::newRow("live asks for call audio")
            << false << QList<int>{screen} << QList<int>{screen} << false;
        // A mock interview has no call to capture, so missing call audio is neither asked for nor
        // a reason to stop.
        QTest::newRow("mock goes on without it") << true << QList<int>{screen} << QList<int>{} << true;
    }
    void permissionsInOrder() {
        QFETCH(bool, mock);
        QFETCH(QList<int>, missing);
        QFETCH(QList<int>, requested);
        QFETCH(bool, runs);
        for (int kind : missing)
            platform->granted.insert(Permissions::Kind(kind), false);
        startWith(mock ? mockSetup(2, false, false) : liveSetup());
        QCOMPARE(model->isRunning(), runs);
        QList<int> asked;
        for (Permissions::Kind kind : std::as_const(platform->requested))
            asked << int(kind);
        QCOMPARE(asked, requested);
        // In the rows that do not run, the one permission asked for is also the one refused, so
        // the first entry names the text to expect.
        if (!runs)
            QCOMPARE(model->status(),
                     SessionModelTestSeam::refusalText(Permissions::Kind(requested.first())));
    }

    // A refusal says the sound settings were opened only when a tool was there to open them;
    // the speech model is never in them.
    void refusalSaysWhatWasOpened_data() {
        QTest::addColumn<int>("kind"); // Permissions::Kind
        QTest::addColumn<bool>("toolInstalled");
        // Every permission is paired with a sound settings tool that is there and one that is not.
        // The row name carries the permission's number and the tool's state, so that a failing
        // pair can be told from the log.
        for (Permissions::Kind kind : Permissions::allCases)
            for (bool installed : {true, false})
                QTest::addRow("%d, %s", int(kind), installed ? "tool installed" : "no tool")
                    << int(kind) << installed;
    }
    void refusalSaysWhatWasOpened() {
        QFETCH(int, kind);
        QFETCH(bool, toolInstalled);
        const auto permission = Permissions::Kind(kind);
        platform->granted.insert(permission, false);
        platform->settingsToolInstalled = toolInstalled;
        startWith(liveSetup());
        QVERIFY(!model->isRunning());
        // Two conditions have to hold before the text may say that settings were opened. For the
        // speech model the answer is no even with the tool installed, and the platform's own list
        // of opened settings must agree with the text.
        const bool opened = toolInstalled && permission != Permissions::Kind::speech;
        QCOMPARE(model->status(), Permissions::refusalText(permission, opened));
        QCOMPARE(platform->openedSettings,
                 opened ? QList<Permissions::Kind>{permission} : QList<Permissions::Kind>{});
    }

    // The permission is missing when the start looks, and is given when it asks. The same start
    // goes on without a second press, having asked exactly once.
    void grantedOnRequestGoesOn() {
        platform->granted.insert(Permissions::Kind::speech, false);
        platform->grantedOnRequest.insert(Permissions::Kind::speech, true);
        startWith(liveSetup());
        QVERIFY(model->isRunning());
        QCOMPARE(platform->requested, QList<Permissions::Kind>{Permissions::Kind::speech});
    }

    // A transcriber's error is shown word for word, while a capture that stops gets a "System
    // audio stopped" prefix. Neither ends the session, since the microphone side can still work.
    void errorsAndCaptureStopsShowInTheStatus() {
        startWith(liveSetup());
        them()->error(QStringLiteral("Panel: the recognizer stopped"));
        pump();
        QCOMPARE(model->status(), QStringLiteral("Panel: the recognizer stopped"));
        platform->call.fail(QStringLiteral("Connection terminated"));
        pump();
        QCOMPARE(model->status(), QStringLiteral("System audio stopped: Connection terminated"));
        QVERIFY(model->isRunning());
        // The microphone side goes on.
        me()->final(QStringLiteral("Still here"));
        pump();
        QCOMPARE(model->segments().last().text, QStringLiteral("Still here"));
    }

    // ---- guards ----

    void secondStopWaitsAndSavesOnce() {
        startWith(liveSetup());
        them()->final(QStringLiteral("Welcome to the interview"));
        pump();
        bool firstDone = false;
        bool secondDone = false;
        // The lambda captures nothing and takes pointers as parameters. A coroutine copies its
        // parameters into its own frame, whereas captures live in the lambda object, which is gone
        // after this statement while the coroutine is still suspended. The other tests start their
        // coroutines the same way.
        [](SessionModel* m, bool* done) -> QCoro::Task<void> {
            co_await m->stop();
            *done = true;
        }(model.get(), &firstDone);
        [](SessionModel* m, bool* done) -> QCoro::Task<void> {
            co_await m->stop();
            *done = true;
        }(model.get(), &secondDone);
        // The second stop neither returns early nor starts a wait of its own; one advance of the
        // clock lets both finish, with one file and one Saved status.
        QVERIFY(!firstDone && !secondDone);
        clock->advance(SessionModel::stopWaitMs);
        QTRY_VERIFY(firstDone && secondDone);
        QCOMPARE(sessionFiles().size(), 1);
        QCOMPARE(logCount(QStringLiteral("status: Saved")), 1);
        // Once stopped, a stop does nothing.
        model->stop();
        // A stop with nothing running must not enter the stopping state. If it did, the advance
        // below would bring a second save and a second status line.
        QVERIFY(!model->isStopping());
        clock->advance(SessionModel::stopWaitMs);
        QCOMPARE(logCount(QStringLiteral("status: Saved")), 1);
        QVERIFY(QTest::qWaitFor([this] { return service().count("POST", "/api/sessions") >= 1; }, 5000));
        QTest::qWait(100);
        QCOMPARE(service().count("POST", "/api/sessions"), 1);
    }

    // Start/Stop pressed again during the stop's wait, or a start from the home window
    // meanwhile, starts nothing: no hidden session without a panel, and the session being
    // saved keeps what it had.
    void startAndToggleDuringTheStopWaitDoNothing() {
        // The signals are counted besides reading the flags, because a start that began and was
        // called off at once would leave isStarting() false. A full start gives two signals, on
        // and off.
        QSignalSpy starting(model.get(), &SessionModel::isStartingChanged);
        QSignalSpy stopping(model.get(), &SessionModel::isStoppingChanged);
        startWith(liveSetup());
        QCOMPARE(starting.count(), 2);
        const QUuid first = seam().sessionId().value();
        them()->final(QStringLiteral("Welcome to the interview"));
        // Left as a partial on purpose: the saved session must have it as its second turn although
        // no final text ever comes.
        me()->partial(QStringLiteral("Thank you for having me"));
        pump();
        model->stop();
        QVERIFY(model->isStopping());
        QCOMPARE(stopping.count(), 1);

        runTask(model->toggle());
        // Another setup is put in place and the model cleared during the wait, as when the user
        // prepares the next session. Neither may reach the one being saved, which still has both
        // turns and the title Staff Engineer.
        SessionSetup next = liveSetup();
        next.roleTitle = QStringLiteral("Another role");
        coach().setSetup(next);
        model->clear();
        runTask(model->start());
        QVERIFY(!model->isStarting());
        QCOMPARE(starting.count(), 2);
        QVERIFY(!model->isRunning());
        QCOMPARE(service().count("POST", "/api/live/start"), 1);
        QCOMPARE(platform->made.size(), 2);
        // Until the save is done, requests still belong to the first session, so the refused start
        // must not have replaced or cleared the id.
        QCOMPARE(Account::shared().currentSessionId(), std::optional<QUuid>(first));

        clock->advance(SessionModel::stopWaitMs);
        QTRY_VERIFY(!model->isStopping());
        QCOMPARE(stopping.count(), 2);
        QVERIFY(!model->isRunning());
        QCOMPARE(sessionFiles().size(), 1);
        const SavedSession saved = savedSession();
        QCOMPARE(saved.id, first);
        QCOMPARE(saved.turns.size(), 2);
        QCOMPARE(saved.turns.at(1).text, QStringLiteral("Thank you for having me"));
        QCOMPARE(saved.setup->roleTitle, QStringLiteral("Staff Engineer"));
        QCOMPARE(Account::shared().currentSessionId(), std::nullopt);

        // Once saved, Start/Stop starts again.
        runTask(model->toggle());
        QVERIFY(model->isRunning());
        QVERIFY(seam().sessionId() != std::optional<QUuid>(first));
        // Two signals from the first start and two from this one. The refused toggle and start in
        // between added none.
        QCOMPARE(starting.count(), 4);
    }

    // A recognizer that is behind at the stop is waited for past the first wait, and its last
    // words are saved; one that does not catch up in time is saved without them, the status
    // says so, and what it still says reaches neither this session nor the next.
    void stopWaitsForARecognizerThatIsBehind_data() {
        QTest::addColumn<qint64>("finishesAfterMs"); // after the stop; -1: never
        QTest::newRow("catches up in 6 s") << qint64(6000);
        // One millisecond before the limit is the last moment tried at which the recognizer's
        // words still have to be saved.
        QTest::newRow("catches up just in time") << SessionModel::stopDecodeLimitMs - 1;
        // Any negative value would do, as the test only asks whether the number is at least 0.
        QTest::newRow("never catches up") << qint64(-1);
    }
    void stopWaitsForARecognizerThatIsBehind() {
        QFETCH(qint64, finishesAfterMs);
        startWith(liveSetup());
        them()->final(QStringLiteral("Welcome to the interview"));
        pump();
        // Keeps hold of this session's transcriber. After the next start them() stands for the new
        // session's, and the test still has to speak through the old one.
        auto late = them();
        // Twelve seconds of undecoded audio. The same figure comes back in the status as "the last
        // 12 s" when the recognizer does not catch up.
        late->backlog = 12.0;
        late->finishing = true;
        bool stopped = false;
        [](SessionModel* m, bool* done) -> QCoro::Task<void> {
            co_await m->stop();
            *done = true;
        }(model.get(), &stopped);
        QCOMPARE(model->status(), QStringLiteral("Stopped · saving…"));
        clock->advance(SessionModel::stopWaitMs);
        pump();
        // The ordinary wait has passed, after which a stop normally saves. With the recognizer
        // still finishing, the stop has to hold on and write no file yet.
        QVERIFY(!stopped);
        QCOMPARE(sessionFiles().size(), 0);
        if (finishesAfterMs >= 0) {
            // The clock has already moved by the first wait, so only the rest is added. For the 6
            // s row that is 6000 − 1500 = 4500 ms.
            clock->advance(finishesAfterMs - SessionModel::stopWaitMs);
            pump();
            QVERIFY(!stopped);
            // The last words come before finish(), because finish() is what lets the stop go on to
            // the save.
            late->final(QStringLiteral("Tell me about a hard bug you fixed?"));
            late->backlog = 0.0;
            late->finish();
        } else {
            // Brings the clock to one millisecond before the limit, counted from the stop. The
            // stop must still be waiting there and give up on the next millisecond.
            clock->advance(SessionModel::stopDecodeLimitMs - SessionModel::stopWaitMs - 1);
            pump();
            QVERIFY(!stopped);
            clock->advance(1);
        }
        QTRY_VERIFY(stopped);
        const SavedSession saved = savedSession();
        const QString last = saved.turns.isEmpty() ? QString() : saved.turns.last().text;
        if (finishesAfterMs >= 0) {
            QCOMPARE(last, QStringLiteral("Tell me about a hard bug you fixed?"));
            QVERIFY(model->status().startsWith(QStringLiteral("Saved · ")));
            QVERIFY(!model->status().contains(QStringLiteral("transcribed")));
            return;
        }
        QCOMPARE(model->status(), QStringLiteral("Saved · 0 answers, 1 turn · the last 12 s of audio weren't "
                                                 "transcribed in time"));
        QCOMPARE(last, QStringLiteral("Welcome to the interview"));

        // The old recognizer goes on; neither the saved session nor the next one hears it.
        late->final(QStringLiteral("Tell me about a hard bug you fixed?"));
        pump();
        // Still only the first session's one segment: text that comes after the save must not
        // appear on screen either, or the display would differ from the file.
        QCOMPARE(segmentTexts(model->segments()).size(), 1);
        model->clear();
        startWith(liveSetup());
        // Final text, partial text and an error are the three ways in which the old transcriber
        // could reach the new session. The first two would add segments and the third would
        // replace the listening status.
        late->final(QStringLiteral("Why do you want this job?"));
        late->partial(QStringLiteral("Why do you"));
        late->error(QStringLiteral("Panel: the old recognizer failed"));
        pump();
        QVERIFY(model->segments().isEmpty());
        QVERIFY(model->status().startsWith(QStringLiteral("Listening")));
    }

    // The status says when a recognizer of the running session is more than a few seconds
    // behind the call, and no longer once it has caught up; an error on show stays.
    void statusSaysWhenTheRecognizerIsBehind() {
        startWith(liveSetup());
        const QString listening = QStringLiteral("Listening · on-device");
        const QString behind = listening + QStringLiteral(" · transcription is running behind");
        // The lag is set before the buffer is delivered, so that the handling of this buffer finds
        // the new value.
        auto deliverWithLag = [this](double seconds) {
            them()->backlog = seconds;
            platform->call.deliver(FakeCapture::bufferAtLevel(0.5f));
            pump();
        };
        QSignalSpy changed(model.get(), &SessionModel::statusChanged);
        deliverWithLag(3.0);
        QCOMPARE(model->status(), listening);
        deliverWithLag(SessionModel::lagToTellSeconds + 1.0);
        QCOMPARE(model->status(), behind);
        deliverWithLag(SessionModel::lagToTellSeconds + 3.0);
        deliverWithLag(3.0); // still more than the cleared mark: told once, not flickering
        QCOMPARE(model->status(), behind);
        // Three readings since the notice went up have changed the status just once.
        QCOMPARE(changed.count(), 1);
        deliverWithLag(1.0);
        QCOMPARE(model->status(), listening);
        QCOMPARE(changed.count(), 2);
        them()->error(QStringLiteral("Panel: something went wrong"));
        pump();
        // The lag is above the mark again, but the error on show matters more and must not be
        // overwritten by the notice.
        deliverWithLag(SessionModel::lagToTellSeconds + 1.0);
        QCOMPARE(model->status(), QStringLiteral("Panel: something went wrong"));
    }

    // The quit awaits finish(): it must not end the process before the session is saved.
    void finishCompletesWhatRuns_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("nothing runs") << "idle";
        QTest::newRow("a session runs") << "running";
        QTest::newRow("a stop is under way") << "stopping";
    }
    // finish() has to return at once when idle, stop a running session itself, and join a stop
    // that is already under way. In both busy rows the wait starts without the clock having moved,
    // so the same two advances fit either.
    void finishCompletesWhatRuns() {
        QFETCH(QString, state);
        if (state != "idle") {
            startWith(liveSetup());
            them()->final(QStringLiteral("Welcome to the interview"));
            pump();
        }
        if (state == "stopping")
            model->stop();
        bool finished = false;
        [](SessionModel* m, bool* done) -> QCoro::Task<void> {
            co_await m->finish();
            *done = true;
        }(model.get(), &finished);
        if (state == "idle") {
            // Set without any event loop or clock step, so finish() did not suspend. A quit with
            // nothing to save is not held up.
            QVERIFY(finished);
            QVERIFY(!model->isStopping());
            return;
        }
        QVERIFY(!finished);
        QVERIFY(!model->isRunning());
        QVERIFY(model->isStopping());
        clock->advance(SessionModel::stopWaitMs - 1);
        QVERIFY(!finished);
        clock->advance(1);
        QTRY_VERIFY(finished);
        QCOMPARE(sessionFiles().size(), 1);
        // For the row already stopping this is the main point: finish() must wait for the save
        // under way and not make another one.
        QCOMPARE(logCount(QStringLiteral("status: Saved")), 1);
    }

    // Buffers measured before a stop may still be on their way to the main thread; the
    // meters stay at 0 all the same.
    void levelsAfterAStopAreDropped_data() {
        QTest::addColumn<bool>("soundCheck");
        QTest::newRow("session") << false;
        QTest::newRow("sound check") << true;
    }
    void levelsAfterAStopAreDropped() {
        QFETCH(bool, soundCheck);
        if (soundCheck)
            runTask(model->startSoundCheck(true));
        else
            startWith(liveSetup());
        // No pump() comes between the deliveries and the stop, so the levels are still queued when
        // the meters go to 0. The pump() after the stop hands them over late, and they have to be
        // dropped.
        platform->call.deliver(FakeCapture::bufferAtLevel(0.6f));
        platform->mic.deliver(FakeCapture::bufferAtLevel(0.5f, 2048));
        if (soundCheck)
            runTask(model->stopSoundCheck());
        else
            model->stop();
        pump();
        QCOMPARE(model->systemLevel(), 0.0f);
        QCOMPARE(model->micLevel(), 0.0f);
        // Ends the wait of the session's stop, so that the sound check below can start. In the
        // sound check row there is no such wait.
        clock->advance(SessionModel::stopWaitMs);

        // The next check's levels show again.
        runTask(model->startSoundCheck(true));
        QVERIFY(model->isChecking());
        platform->mic.deliver(FakeCapture::bufferAtLevel(0.5f, 2048));
        pump();
        // The dropping must not outlast the stop: levels from the new check have to get through.
        QCOMPARE(qRound(model->micLevel() * 100), 50);
    }

    // The owner of a session is the account signed in when it started.
    void theOwnerIsTheAccountOfTheStart_data() {
        QTest::addColumn<QString>("afterwards"); // empty: signed out
        QTest::newRow("signed out") << QString();
        QTest::newRow("another account") << QStringLiteral("bob@example.com");
    }
    void theOwnerIsTheAccountOfTheStart() {
        QFETCH(QString, afterwards);
        startWith(liveSetup());
        them()->final(QStringLiteral("Welcome to the interview"));
        pump();
        // The account changes while the session is running, before anything is saved. An owner
        // looked up at the time of the save would be nobody, or the other account.
        Account::shared().signOut();
        if (!afterwards.isEmpty())
            fx->signIn(afterwards);
        stopAndSave();
        const SavedSession saved = savedSession();
        // The file keeps the first account even when someone else is signed in, and that is what
        // holds back the upload and the listing checked below.
        QCOMPARE(saved.account, std::optional<QString>(kEmail));
        // Not sent to whoever is signed in now.
        QTest::qWait(100);
        QCOMPARE(service().count("POST", "/api/sessions"), 0);
        QVERIFY(SessionStore::shared().sessions().isEmpty());
        // Listed again for its owner.
        fx->signIn(kEmail);
        QCOMPARE(SessionStore::shared().sessions().size(), 1);
    }

    void secondStartIsRefused() {
        coach().setSetup(liveSetup());
        // Holding the microphone's start keeps the first start suspended halfway, which leaves a
        // steady moment in which to try the second one.
        platform->mic.holdStart = true;
        bool firstDone = false;
        [](SessionModel* m, bool* done) -> QCoro::Task<void> {
            co_await m->start();
            *done = true;
        }(model.get(), &firstDone);
        QTRY_VERIFY(platform->mic.isStarting());
        // This call returns although the first start is still waiting. If it waited too, the test
        // would hang here, because the microphone is released only afterwards.
        runTask(model->start());
        QCOMPARE(service().count("POST", "/api/live/start"), 1);
        platform->mic.finishStart();
        QTRY_VERIFY(firstDone);
        QVERIFY(model->isRunning());
        // Two transcribers are what a single live session needs; a second start that got through
        // would have made four.
        QCOMPARE(platform->made.size(), 2);
    }

    void failedSaveShowsInTheStatus() {
        // A file where the sessions folder should be: nothing can be written there.
        const QString blocked = QDir(TestEnv::dataDir()).filePath(QStringLiteral("blocked"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The folder's parent is a plain file, so it can't be created. The save then fails for
        // certain, whatever rights the user running the tests has.
        SessionStore::shared().setFolder(QDir(blocked).filePath(QStringLiteral("Sessions")));
        startWith(liveSetup());
        them()->final(QStringLiteral("Welcome to the interview"));
        pump();
        stopAndSave();
        QVERIFY2(model->status().startsWith(QStringLiteral("Couldn't save this session: ")),
                 qPrintable(model->status()));
        QCOMPARE(service().count("POST", "/api/feedback"), 0);
        // A failed save still ends the session, and a leftover id would tie later requests to it.
        QCOMPARE(Account::shared().currentSessionId(), std::nullopt);
    }

    void nothingToSave() {
        startWith(liveSetup());
        // Text from before this session is not part of it.
        stopAndSave();
        // A session in which nobody spoke leaves no file, and the status says so instead of
        // reporting a save with 0 turns.
        QCOMPARE(model->status(), QStringLiteral("Stopped · nothing to save"));
        QVERIFY(sessionFiles().isEmpty());
    }

    void segmentsFromBeforeTheStartAreNotSaved() {
        seam().handleFinal(Speaker::them, QStringLiteral("From an earlier session"));
        // The second in between makes the old segment clearly older than the session. Without it,
        // both could carry the same time on the fake clock, and the start could not tell them
        // apart.
        clock->advance(1000);
        coach().setSetup(liveSetup());
        runTask(model->start());
        them()->final(QStringLiteral("This session"));
        pump();
        stopAndSave();
        const SavedSession saved = savedSession();
        QCOMPARE(saved.turns.size(), 1);
        QCOMPARE(saved.turns.first().text, QStringLiteral("This session"));
        // A live session without answers gets no debrief.
        QTest::qWait(100);
        QCOMPARE(service().count("POST", "/api/feedback"), 0);
    }

    void lateWarmUpError_data() {
        QTest::addColumn<QString>("after");
        QTest::newRow("a refusal") << "refusal";
        QTest::newRow("the save") << "save";
        QTest::newRow("running: shown") << "running";
    }
    void lateWarmUpError() {
        QFETCH(QString, after);
        QJsonObject refusal;
        refusal.insert(QStringLiteral("error"), QStringLiteral("Your plan has no answers left."));
        // The refusal is held back by 300 ms, so that it comes when the start, and in one row the
        // save as well, is expected to be over. Its error text is what a running session shows.
        service().on("POST", "/api/answer/warm", FakeReply::json(403, refusal).delayed(300));
        if (after == "refusal")
            platform->granted.insert(Permissions::Kind::microphone, false);
        startWith(liveSetup());
        if (after == "save") {
            them()->final(QStringLiteral("Welcome"));
            pump();
            stopAndSave();
        }
        // Taken before the late error arrives, this is the refusal or the saved status that has to
        // stay on show.
        const QString before = model->status();
        // The log line shows that the error has really come in. Without this wait, the rows that
        // expect no change would pass before there was anything to ignore.
        QVERIFY(QTest::qWaitFor([this] { return logCount(QStringLiteral("warm-up: ")) > 0; }, 5000));
        pump();
        if (after == "running")
            QCOMPARE(model->status(), QStringLiteral("Your plan has no answers left."));
        else
            QCOMPARE(model->status(), before);
    }

    // Being signed out does not keep a session from running, as the transcription needs no
    // account. Both service calls fail and are logged, and the warm-up's error is the one shown to
    // the user.
    void signedOutStartStillRuns() {
        Account::shared().signOut();
        startWith(liveSetup());
        QVERIFY(model->isRunning());
        QVERIFY(QTest::qWaitFor([this] { return logCount(QStringLiteral("session start: ")) == 1; }, 5000));
        // The warm-up's sign-in error replaces the listening status, even when it came first.
        QCOMPARE(logCount(QStringLiteral("warm-up: ")), 1);
        QCOMPARE(model->status(), AccountError::notSignedIn().description());
    }

    // ---- the sound check ----

    void soundCheck_data() {
        QTest::addColumn<bool>("callAudio");
        QTest::newRow("live") << true;
        QTest::newRow("mock") << false;
    }
    void soundCheck() {
        QFETCH(bool, callAudio);
        // Call audio is refused in both rows. The mock's check has no use for it and runs all the
        // same; the live check is refused first and succeeds once the permission is given.
        platform->granted.insert(Permissions::Kind::screenRecording, false);
        if (!callAudio) {
            runTask(model->startSoundCheck(false));
            QVERIFY(model->isChecking());
            QCOMPARE(model->status(), QStringLiteral("Sound check"));
            QVERIFY(!platform->call.isRunning());
            QVERIFY(platform->mic.isRunning());
            platform->mic.deliver(FakeCapture::bufferAtLevel(0.5f, 2048));
            pump();
            QCOMPARE(qRound(model->micLevel() * 100), 50);
            QCOMPARE(model->systemLevel(), 0.0f);
            // Preparing is not making: the transcribers are loaded ahead during the check, but
            // none is created until a session starts.
            QVERIFY(platform->made.isEmpty());
        } else {
            runTask(model->startSoundCheck(true));
            QVERIFY(!model->isChecking());
            QCOMPARE(model->status(), SessionModelTestSeam::refusalText(Permissions::Kind::screenRecording));
            platform->granted.insert(Permissions::Kind::screenRecording, true);
            runTask(model->startSoundCheck(true));
            QVERIFY(model->isChecking());
            QVERIFY(platform->call.isRunning() && platform->mic.isRunning());
            platform->call.deliver(FakeCapture::bufferAtLevel(0.75f));
            pump();
            QCOMPARE(qRound(model->systemLevel() * 100), 75);
        }
        // The session's transcribers load while the user checks the sound: both sides' for a
        // live session, the microphone's for a mock.
        QCOMPARE(platform->transcribersPrepared.last(), callAudio ? 2 : 1);
        const qsizetype prepared = platform->transcribersPrepared.size();
        // A second start does nothing while the check runs.
        const int micStarts = platform->mic.starts;
        runTask(model->startSoundCheck(callAudio));
        // Neither a further capture start nor a further loading of transcribers: the second call
        // has to return before it does any of its work.
        QCOMPARE(platform->mic.starts.load(), micStarts);
        QCOMPARE(platform->transcribersPrepared.size(), prepared);

        runTask(model->stopSoundCheck());
        QVERIFY(!model->isChecking());
        QCOMPARE(model->status(), QStringLiteral("Ready"));
        QCOMPARE(model->micLevel(), 0.0f);
        QCOMPARE(model->systemLevel(), 0.0f);
        QVERIFY(!platform->call.isRunning() && !platform->mic.isRunning());
        // Without a check, stopping changes nothing.
        seam().setStatus(QStringLiteral("Something else"));
        runTask(model->stopSoundCheck());
        // If a stop without a check went through its usual end, it would put Ready over whatever
        // status is on show.
        QCOMPARE(model->status(), QStringLiteral("Something else"));
    }

    void soundCheckFailures() {
        platform->call.startError = captureError(CaptureError::Kind::noOutputDevice);
        runTask(model->startSoundCheck(true));
        QCOMPARE(model->status(), QStringLiteral("Couldn't capture call audio: ") +
                                      CaptureError(CaptureError::Kind::noOutputDevice).description());
        // The call is captured first, so its failure ends the check before the microphone is
        // touched.
        QCOMPARE(platform->mic.starts.load(), 0);
        platform->call.startError = nullptr;
        platform->mic.startError = captureError(CaptureError::Kind::noMicrophone);
        runTask(model->startSoundCheck(true));
        QVERIFY(model->status().startsWith(QStringLiteral("Microphone failed to start: ")));
        // On the second try the call capture did start, and then the microphone failed. The
        // capture must be stopped again, or it would go on recording with no check running.
        QVERIFY(!platform->call.isRunning());
        QVERIFY(!model->isChecking());
    }

    void soundCheckStopCancelsAWaitingStart_data() {
        QTest::addColumn<QString>("waitingFor");
        QTest::newRow("a permission") << "permission";
        QTest::newRow("the call capture") << "call";
        QTest::newRow("the microphone") << "mic";
    }
    void soundCheckStopCancelsAWaitingStart() {
        QFETCH(QString, waitingFor);
        if (waitingFor == "permission") {
            platform->granted.insert(Permissions::Kind::speech, false);
            // The held request will end in a refusal. When that comes after the check was stopped,
            // its text must not replace Ready, just as a late capture in the other rows must not
            // start the check after all.
            platform->grantedOnRequest.insert(Permissions::Kind::speech, false);
            platform->holdRequests = true;
        } else if (waitingFor == "call") {
            platform->call.holdStart = true;
        } else {
            platform->mic.holdStart = true;
        }
        bool finished = false;
        [](SessionModel* m, bool* done) -> QCoro::Task<void> {
            co_await m->startSoundCheck(true);
            *done = true;
        }(model.get(), &finished);
        QVERIFY(!finished);
        // Two quick starts capture once.
        runTask(model->startSoundCheck(true));

        runTask(model->stopSoundCheck());
        // The status is back at once, while the thing waited for is still held. The stop does not
        // wait for it.
        QCOMPARE(model->status(), QStringLiteral("Ready"));
        QVERIFY(!model->isChecking());
        QVERIFY(!platform->call.isRunning());
        QVERIFY(!platform->mic.isRunning());
        // What it waited for comes afterwards: still nothing runs, the status stays.
        platform->finishRequest();
        platform->call.finishStart();
        platform->mic.finishStart();
        pump();
        QVERIFY(!model->isChecking());
        QCOMPARE(model->status(), QStringLiteral("Ready"));
        QVERIFY(!platform->call.isRunning() && !platform->mic.isRunning());
        // Up to 1 and not exactly 1, because it depends on where the start was held. Waiting for a
        // permission, neither capture was started; waiting for the call, the microphone was not.
        QVERIFY(platform->call.starts <= 1 && platform->mic.starts <= 1);
        // The cancelled start has to run to its end as well. A coroutine left suspended would keep
        // whoever awaits it waiting for good.
        QTRY_VERIFY(finished);
        // The step can be entered again.
        platform->holdRequests = false;
        platform->grantedOnRequest.insert(Permissions::Kind::speech, true);
        platform->call.holdStart = false;
        platform->mic.holdStart = false;
        runTask(model->startSoundCheck(true));
        QVERIFY(model->isChecking());
        QVERIFY(platform->call.isRunning() && platform->mic.isRunning());
    }

    void sessionStartStopsTheSoundCheck() {
        runTask(model->startSoundCheck(true));
        QVERIFY(model->isChecking());
        startWith(liveSetup());
        QVERIFY(!model->isChecking());
        QVERIFY(model->isRunning());
        // The session's own handlers transcribe now.
        platform->call.deliver(FakeCapture::bufferAtLevel(0.5f));
        // The count is right without pump(), since buffers are appended on the thread that
        // delivers them. Had the check's handler stayed in place, the buffer would have moved the
        // meter and not reached the transcriber.
        QCOMPARE(them()->buffers.load(), 1);
        // And no sound check starts while a session runs.
        runTask(model->startSoundCheck(true));
        QVERIFY(!model->isChecking());
    }
};

// The class with Q_OBJECT is declared in this source file, so moc's output has to be included
// after it. Without that include the program does not link.
KESTROVA_TEST_MAIN(TestSessionModel)
#include "tst_sessionmodel.moc"
