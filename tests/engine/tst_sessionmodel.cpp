// The session engine end to end on fakes: fake captures and transcribers played by the test,
// the fake service, and a fake clock for every wait.
#include "CannedReplies.h"
#include "CoachTestSeam.h"
#include "FakeClipPlayer.h"
#include "FakeClock.h"
#include "FakeSessionPlatform.h"
#include "FakeSpeechSynthesizer.h"
#include "FakeStream.h"
#include "LogRecorder.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "SessionModelTestSeam.h"
#include "TestEnv.h"

#include "audio/CaptureError.h"
#include "audio/TranscriberError.h"
#include "engine/Coach.h"
#include "engine/EchoFilter.h"
#include "engine/QuestionSpeaker.h"
#include "engine/SessionModel.h"
#include "engine/TranscriptModel.h"
#include "model/ValueText.h"
#include "service/Account.h"
#include "store/SessionStore.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <functional>
#include <thread>

namespace {

// Runs what the captures and transcribers posted to the main thread.
void pump() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QStringList segmentTexts(const QList<Segment>& segments) {
    QStringList texts;
    for (const Segment& segment : segments)
        texts << rawValue(segment.speaker) + QLatin1Char(':') + segment.text + (segment.isFinal ? "" : "…");
    return texts;
}

QString words(int n, const QString& word = QStringLiteral("word")) {
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << word + QString::number(i);
    return list.join(QLatin1Char(' '));
}

const QString kEmail = QStringLiteral("ada@example.com");
const QString kQuestion = QStringLiteral("Tell me about a time you led a team?");
const QString kAnswer = QStringLiteral("I led the billing migration last year.\n"
                                       "We moved every invoice to events.\n"
                                       "Invoice errors fell by forty percent.");

SessionSetup liveSetup() {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::live;
    setup.roleId = QUuid::fromString(QStringLiteral("6f1c2b1e-0a4d-4c8e-9b1a-2d3e4f5a6b7c"));
    setup.roleTitle = QStringLiteral("Staff Engineer");
    return setup;
}

SessionSetup mockSetup(int questions, bool followUps, bool readAloud = true) {
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    QStringList list;
    for (int i = 1; i <= questions; ++i)
        list << QStringLiteral("Mock question number %1 about your work?").arg(i);
    setup.questionsText = list.join(QLatin1Char('\n'));
    setup.followUps = followUps;
    setup.readQuestionsAloud = readAloud;
    return setup;
}

std::exception_ptr captureError(CaptureError::Kind kind) {
    return std::make_exception_ptr(CaptureError(kind));
}

} // namespace

class TestSessionModel : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<SessionModel> model;
    FakeSessionPlatform* platform = nullptr;
    FakeClipPlayer* player = nullptr;
    FakeSpeechSynthesizer* voice = nullptr;
    std::unique_ptr<LogRecorder> logs;

    FakeService& service() { return fx->service(); }
    int logCount(const QString& start) const { return int(logs->startingWith(start).size()); }
    Coach& coach() { return model->coach(); }
    SessionModelTestSeam seam() { return SessionModelTestSeam(*model); }
    CoachTestSeam coachSeam() { return CoachTestSeam(model->coach()); }
    std::shared_ptr<FakeTranscriber> them() { return platform->transcriber(Speaker::them); }
    std::shared_ptr<FakeTranscriber> me() { return platform->transcriber(Speaker::me); }

    void makeModel() {
        auto fake = std::make_unique<FakeSessionPlatform>();
        platform = fake.get();
        model = std::make_unique<SessionModel>(std::move(fake));
        auto clipPlayer = std::make_unique<FakeClipPlayer>();
        auto synthesizer = std::make_unique<FakeSpeechSynthesizer>();
        player = clipPlayer.get();
        voice = synthesizer.get();
        seam().questionSpeaker().setOutputs(std::move(clipPlayer), std::move(synthesizer));
    }

    // Starts a session from the setup; the start's requests are answered by the fake.
    void startWith(const SessionSetup& setup) {
        coach().setSetup(setup);
        model->clear();
        runTask(model->start());
    }

    // Stops the running session and lets its wait pass.
    void stopAndSave() {
        model->stop();
        QVERIFY(model->isStopping());
        clock->advance(SessionModel::stopWaitMs);
        // The stop ends once the session's file is written, on the store's own thread.
        QTRY_VERIFY(!model->isStopping());
    }

    // Files in the sessions folder.
    QStringList sessionFiles() {
        return QDir(SessionStore::shared().folder()).entryList({QStringLiteral("*.json")}, QDir::Files);
    }

    SavedSession savedSession() {
        const QStringList files = sessionFiles();
        if (files.size() != 1)
            return SavedSession();
        QFile file(QDir(SessionStore::shared().folder()).filePath(files.first()));
        if (!file.open(QIODevice::ReadOnly))
            return SavedSession();
        return SavedSession::decode(file.readAll());
    }

    // Answers every "api/answer" at once with the text.
    void answerWith(const QString& text) {
        service().on("POST", "/api/answer", FakeReply::raw(200, text.toUtf8()));
    }

    // The question voice plays its clip to the end.
    void finishVoice() {
        QTRY_VERIFY(player->isPlaying());
        player->finish();
        QTRY_VERIFY(!model->isSpeakingQuestion());
    }

    bool answerSettled() {
        return QTest::qWaitFor([this] { return !coachSeam().isGenerating(); }, 5000);
    }

private Q_SLOTS:
    void init() {
        TestEnv::reset();
        logs = std::make_unique<LogRecorder>();
        clock = std::make_unique<FakeClock>();
        fx = std::make_unique<ServiceFixture>();
        fx->signIn(kEmail);
        SessionStore::shared().setFolder(SessionStore::shared().folder());
        answerWith(kAnswer);
        makeModel();
    }

    void cleanup() {
        model.reset();
        // Background requests of the test (debriefs, uploads) end before the next one.
        QTest::qWait(50);
        fx.reset();
        clock.reset();
        logs.reset();
    }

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
        QCOMPARE(model->startedAt(), std::optional<QDateTime>(coachSeam().sessionStarted()));

        // The service heard of the session, and the warm-up goes out alongside.
        const auto registration = service().last("POST", "/api/live/start");
        QVERIFY(registration);
        QCOMPARE(registration->json().value(QStringLiteral("sessionId")).toString(), uuidLower(id));
        QCOMPARE(registration->json().value(QStringLiteral("roleId")).toString(),
                 uuidLower(*liveSetup().roleId));
        QVERIFY(service().waitForRequest("POST", "/api/answer/warm"));

        // Both speakers on the analyzer; the call side ends turns sooner.
        QCOMPARE(platform->made.size(), 2);
        QVERIFY(them()->isAnalyzer && me()->isAnalyzer);
        QCOMPARE(them()->silenceToEndTurn, std::optional<double>(0.9));
        QCOMPARE(me()->silenceToEndTurn, std::nullopt);
        QCOMPARE(them()->localeId, QStringLiteral("en-AU"));
        QVERIFY(platform->call.isRunning() && platform->mic.isRunning());

        // Audio from the capture threads: appended there, levels published here.
        std::thread callThread([this] {
            for (int i = 0; i < 10; ++i)
                platform->call.deliver(FakeCapture::bufferAtLevel(0.5f));
        });
        std::thread micThread([this] {
            for (int i = 0; i < 10; ++i)
                platform->mic.deliver(FakeCapture::bufferAtLevel(0.25f, 2048));
        });
        callThread.join();
        micThread.join();
        QCOMPARE(them()->buffers.load(), 10);
        QCOMPARE(me()->buffers.load(), 10);
        pump();
        QCOMPARE(qRound(model->systemLevel() * 100), 50);
        QCOMPARE(qRound(model->micLevel() * 100), 25);

        // Partials, then a question mark that holds for 0.3 s: one answer, streamed.
        auto stream = std::make_shared<FakeStream>();
        service().enqueue("POST", "/api/answer", FakeReply::stream(stream));
        them()->partial(QStringLiteral("Tell me about"));
        clock->advance(200);
        them()->partial(QStringLiteral("Tell me about a time"));
        clock->advance(200);
        them()->partial(kQuestion);
        pump();
        QCOMPARE(segmentTexts(model->segments()), QStringList{QStringLiteral("Panel:") + kQuestion + "…"});
        clock->advance(300);
        QVERIFY(stream->waitForRequest());
        const auto request = service().last("POST", "/api/answer");
        QCOMPARE(request->header("X-Session-Id"), uuidLower(id).toUtf8());
        clock->advance(400);
        them()->final(kQuestion);
        pump();

        stream->send("I led the billing migration last year.\n");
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
        QVERIFY(!model->isRunning());
        QCOMPARE(model->status(), QStringLiteral("Stopped · saving…"));
        QVERIFY(!platform->call.isRunning() && !platform->mic.isRunning());
        QVERIFY(them()->stops >= 1 && me()->stops >= 1);
        QVERIFY(!seam().themTranscriber() && !seam().meTranscriber());
        QCOMPARE(model->systemLevel(), 0.0f);
        them()->partial(QStringLiteral("Thanks, that is helpful"));
        pump();
        clock->advance(1499);
        QVERIFY(sessionFiles().isEmpty());
        clock->advance(1);
        QTRY_VERIFY(!model->isStopping());

        QCOMPARE(sessionFiles().size(), 1);
        const SavedSession saved = savedSession();
        QCOMPARE(saved.id, id);
        QCOMPARE(saved.account, std::optional<QString>(kEmail));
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
        QCOMPARE(Account::shared().currentSessionId(), std::nullopt);
        QVERIFY(model->segments().last().isFinal);
        QVERIFY(service().waitForRequest("POST", "/api/feedback"));
        QTest::qWait(100);
        QCOMPARE(service().count("POST", "/api/feedback"), 1);
    }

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
        const QString kind = failure.section(':', 0, 0);
        const QString what = failure.section(':', 1);
        if (kind == "permission") {
            const Permissions::Kind permission = what == "microphone" ? Permissions::Kind::microphone
                                                 : what == "speech"   ? Permissions::Kind::speech
                                                                      : Permissions::Kind::screenRecording;
            platform->granted.insert(permission, false);
        } else if (kind == "recognizer") {
            platform->analyzerAvailable = false;
            platform->recognizerAvailable = false;
        } else if (kind == "transcriber") {
            platform->startErrors.insert(
                what == "them" ? Speaker::them : Speaker::me,
                std::make_exception_ptr(TranscriberError(TranscriberError::Kind::unsupportedLocale)));
        } else if (kind == "capture" && what == "call") {
            platform->call.startError = captureError(CaptureError::Kind::noOutputDevice);
        } else if (kind == "capture") {
            platform->mic.startError = captureError(CaptureError::Kind::noMicrophone);
        } else if (kind == "questions") {
            setup.questionsText = QStringLiteral("\n   \n");
        }

        startWith(setup);
        QCOMPARE(model->status(), status);
        QVERIFY(!model->isRunning());
        QVERIFY(!model->isStarting());
        QCOMPARE(Account::shared().currentSessionId(), std::nullopt);
        QVERIFY(seam().sessionId().has_value());
        QCOMPARE(platform->made.size(), transcribers);
        for (const auto& transcriber : std::as_const(platform->made))
            QVERIFY2(transcriber->stops >= 1, "a transcriber of a failed start runs on");
        QVERIFY(!platform->call.isRunning());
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
        QTest::newRow("microphone and speech: only the first")
            << false << QList<int>{mic, speech} << QList<int>{mic} << false;
        QTest::newRow("live asks for call audio")
            << false << QList<int>{screen} << QList<int>{screen} << false;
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
        if (!runs)
            QCOMPARE(model->status(),
                     SessionModelTestSeam::refusalText(Permissions::Kind(requested.first())));
    }

    // A refusal says the sound settings were opened only when a tool was there to open them;
    // the speech model is never in them.
    void refusalSaysWhatWasOpened_data() {
        QTest::addColumn<int>("kind"); // Permissions::Kind
        QTest::addColumn<bool>("toolInstalled");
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
        const bool opened = toolInstalled && permission != Permissions::Kind::speech;
        QCOMPARE(model->status(), Permissions::refusalText(permission, opened));
        QCOMPARE(platform->openedSettings,
                 opened ? QList<Permissions::Kind>{permission} : QList<Permissions::Kind>{});
    }

    void grantedOnRequestGoesOn() {
        platform->granted.insert(Permissions::Kind::speech, false);
        platform->grantedOnRequest.insert(Permissions::Kind::speech, true);
        startWith(liveSetup());
        QVERIFY(model->isRunning());
        QCOMPARE(platform->requested, QList<Permissions::Kind>{Permissions::Kind::speech});
    }

    // ---- the transcript ----

    void partialsGrowOneSegment() {
        startWith(liveSetup());
        them()->partial(QStringLiteral("So"));
        them()->partial(QStringLiteral("So tell"));
        them()->partial(QStringLiteral("So tell me"));
        pump();
        QCOMPARE(segmentTexts(model->segments()), QStringList{QStringLiteral("Panel:So tell me…")});
        QCOMPARE(seam().openSegment().size(), 1);
        // An empty partial changes nothing; the final closes the turn.
        them()->partial(QString());
        them()->final(QStringLiteral("So tell me"));
        pump();
        QCOMPARE(segmentTexts(model->segments()), QStringList{QStringLiteral("Panel:So tell me")});
        QVERIFY(seam().openSegment().isEmpty());
        // The next text starts a new segment.
        them()->partial(QStringLiteral("Next"));
        pump();
        QCOMPARE(model->segments().size(), 2);
    }

    // A turn whose final text is empty said nothing: its partial text goes, and is never
    // saved as a turn. The coach still hears that the turn ended.
    void emptyFinalDropsThePartial_data() {
        QTest::addColumn<bool>("call");
        QTest::newRow("call") << true;
        QTest::newRow("microphone") << false;
    }
    void emptyFinalDropsThePartial() {
        QFETCH(bool, call);
        startWith(liveSetup());
        const std::shared_ptr<FakeTranscriber> transcriber = call ? them() : me();
        transcriber->partial(QStringLiteral("Uh so"));
        pump();
        QCOMPARE(model->segments().size(), 1);
        transcriber->final(QString());
        pump();
        QVERIFY(model->segments().isEmpty());
        QVERIFY(seam().openSegment().isEmpty());
        if (call)
            QVERIFY(coachSeam().lastPanelTurn().isValid());
        stopAndSave();
        QCOMPARE(model->status(), QStringLiteral("Stopped · nothing to save"));
        QVERIFY(sessionFiles().isEmpty());
    }

    // Each change of the transcript is told with its index, so that a list view moves only
    // the rows that changed; TranscriptModel follows it row by row.
    void transcriptTellsEachChange() {
        QObject context;
        TranscriptModel rows(*model);
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList events;
        const auto note = [&events](const char* what) {
            return [&events, what](int index) { events << QStringLiteral("%1 %2").arg(what).arg(index); };
        };
        connect(model.get(), &SessionModel::segmentAboutToBeAppended, &context, note("about to append"));
        connect(model.get(), &SessionModel::segmentAppended, &context, note("appended"));
        connect(model.get(), &SessionModel::segmentChanged, &context, note("changed"));
        connect(model.get(), &SessionModel::segmentAboutToBeRemoved, &context, note("about to remove"));
        connect(model.get(), &SessionModel::segmentRemoved, &context, note("removed"));
        connect(model.get(), &SessionModel::segmentsAboutToBeReset, &context,
                [&events] { events << QStringLiteral("about to reset"); });
        connect(model.get(), &SessionModel::segmentsReset, &context,
                [&events] { events << QStringLiteral("reset"); });
        connect(model.get(), &SessionModel::segmentsChanged, &context,
                [&events] { events << QStringLiteral("*"); });
        // Each "about to" comes before segments() changes, the other after.
        connect(model.get(), &SessionModel::segmentAboutToBeAppended, &context,
                [this](int index) { QCOMPARE(int(model->segments().size()), index); });
        connect(model.get(), &SessionModel::segmentAppended, &context,
                [this](int index) { QCOMPARE(int(model->segments().size()), index + 1); });
        startWith(liveSetup());

        const auto step = [&](const std::function<void()>& act, const QStringList& expected) {
            events.clear();
            act();
            pump();
            QCOMPARE(events, expected);
            QCOMPARE(rows.rowCount(), int(model->segments().size()));
            for (int row = 0; row < rows.rowCount(); ++row) {
                const QModelIndex index = rows.index(row);
                const Segment& segment = model->segments().at(row);
                QCOMPARE(index.data().toString(), segment.text);
                QCOMPARE(index.data(TranscriptModel::IdRole).toUuid(), segment.id);
                QCOMPARE(index.data(TranscriptModel::IsFinalRole).toBool(), segment.isFinal);
                QVERIFY(index.data(TranscriptModel::SpeakerRole).value<Speaker>() == segment.speaker);
                QVERIFY(index.data(TranscriptModel::SegmentRole).value<Segment>() == segment);
            }
        };
        const QStringList none;
        step([&] { them()->partial(QStringLiteral("So")); }, {"about to append 0", "appended 0", "*"});
        // The same text again is no change worth showing.
        step([&] { them()->partial(QStringLiteral("So")); }, none);
        step([&] { them()->partial(QStringLiteral("So tell me about it")); }, {"changed 0", "*"});
        step([&] { them()->final(QStringLiteral("So tell me about it?")); },
             {"changed 0", "*", "changed 0", "*"});
        step([&] { me()->partial(QStringLiteral("I think")); }, {"about to append 1", "appended 1", "*"});
        // The microphone heard the call: its segment goes.
        step([&] { me()->partial(QStringLiteral("So tell me about it")); },
             {"about to remove 1", "removed 1", "*"});
        step([&] { me()->partial(QStringLiteral("Well")); }, {"about to append 1", "appended 1", "*"});
        step([&] { me()->final(QString()); }, {"about to remove 1", "removed 1", "*"});
        step([&] { model->clear(); }, {"about to reset", "reset", "*"});
        step([&] { model->clear(); }, none);
    }

    void textArrivesInNfc() {
        startWith(liveSetup());
        const QString decomposed = QStringLiteral("Caf") + QChar(0x0065) + QChar(0x0301);
        them()->final(decomposed);
        pump();
        QCOMPARE(model->segments().first().text, QStringLiteral("Caf") + QChar(0x00E9));
    }

    void pauseReachesTheCoach_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("answered");
        QTest::newRow("9 words") << words(9) << false;
        QTest::newRow("10 words") << words(10) << true;
        QTest::newRow("a question mark") << QStringLiteral("Why?") << true;
    }
    void pauseReachesTheCoach() {
        QFETCH(QString, text);
        QFETCH(bool, answered);
        startWith(liveSetup());
        them()->partial(text);
        them()->pause(text);
        pump();
        QCOMPARE(logCount(QStringLiteral("coach: answering (pause)")), answered ? 1 : 0);
        // The transcript is the partial's alone.
        QCOMPARE(model->segments().size(), 1);
    }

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

    void echoTable_data() {
        QTest::addColumn<QStringList>("callTexts");
        QTest::addColumn<QList<int>>("agesMs"); // of each call segment when the microphone speaks
        QTest::addColumn<QString>("mic");
        QTest::addColumn<bool>("echo");

        const QStringList abcde{QStringLiteral("alpha bravo charlie delta echo")};
        const QList<int> now{0};
        QTest::newRow("all pairs") << abcde << now << QStringLiteral("alpha bravo charlie") << true;
        QTest::newRow("3 of 5 pairs")
            << abcde << now << QStringLiteral("alpha bravo charlie delta x y") << true;
        QTest::newRow("2 of 5 pairs") << abcde << now << QStringLiteral("alpha bravo charlie x y z") << false;
        QTest::newRow("repeats count each time")
            << abcde << now << QStringLiteral("alpha bravo alpha bravo x") << false;
        QTest::newRow("pairs across segments")
            << QStringList{QStringLiteral("alpha bravo"), QStringLiteral("charlie delta")} << QList<int>{0, 0}
            << QStringLiteral("bravo charlie delta") << true;
        QTest::newRow("case and punctuation")
            << abcde << now << QStringLiteral("Alpha, BRAVO - charlie!") << true;
        QTest::newRow("call at 30 s counts")
            << abcde << QList<int>{30000} << QStringLiteral("alpha bravo charlie") << true;
        QTest::newRow("call at 31 s no longer")
            << abcde << QList<int>{31000} << QStringLiteral("alpha bravo charlie") << false;
        QTest::newRow("two words, call changed 3 s ago")
            << abcde << QList<int>{3000} << QStringLiteral("echo alpha") << true;
        QTest::newRow("two words, call changed 3.5 s ago")
            << abcde << QList<int>{3500} << QStringLiteral("echo alpha") << false;
        QTest::newRow("two words, any recent call segment")
            << QStringList{QStringLiteral("alpha bravo"), QStringLiteral("something else")}
            << QList<int>{20000, 1000} << QStringLiteral("bravo alpha") << true;
        QTest::newRow("one word not said") << abcde << now << QStringLiteral("foxtrot") << false;
        QTest::newRow("no words") << abcde << now << QStringLiteral("?!") << false;
        QTest::newRow("no call text")
            << QStringList() << QList<int>() << QStringLiteral("alpha bravo charlie") << false;
    }
    void echoTable() {
        QFETCH(QStringList, callTexts);
        QFETCH(QList<int>, agesMs);
        QFETCH(QString, mic);
        QFETCH(bool, echo);
        // Oldest first, each at its own time.
        int last = agesMs.isEmpty() ? 0 : agesMs.first();
        for (qsizetype i = 0; i < callTexts.size(); ++i) {
            clock->advance(last - agesMs.at(i));
            last = agesMs.at(i);
            seam().handleFinal(Speaker::them, callTexts.at(i));
        }
        clock->advance(last);
        QCOMPARE(seam().isEcho(mic), echo);
        QCOMPARE(isEchoOfCall(mic, model->segments(), clock->now()), echo);
    }

    void echoRemovesTheMicrophoneSegment() {
        startWith(liveSetup());
        them()->final(QStringLiteral("We shipped the billing migration in two months."));
        me()->partial(QStringLiteral("I think"));
        pump();
        QCOMPARE(model->segments().size(), 2);
        const int historyBefore = int(coachSeam().history().size());
        // The call leaks into the microphone: the segment goes, the coach hears nothing.
        me()->partial(QStringLiteral("I think we shipped the billing migration"));
        me()->final(QStringLiteral("I think we shipped the billing migration"));
        pump();
        QCOMPARE(segmentTexts(model->segments()),
                 QStringList{QStringLiteral("Panel:We shipped the billing migration in two months.")});
        QCOMPARE(coachSeam().history().size(), historyBefore);
        QCOMPARE(coachSeam().spokenPartial(), QStringLiteral("I think"));
        // The user's own words get through.
        me()->final(QStringLiteral("It was hard work for everyone"));
        pump();
        QCOMPARE(model->segments().size(), 2);
        QCOMPARE(coachSeam().history().last().text, QStringLiteral("It was hard work for everyone"));
    }

    // ---- the mock interview ----

    void mockMainRoad() {
        answerWith(QStringLiteral("A suggested answer."));
        startWith(mockSetup(3, true));
        QVERIFY(model->isRunning());
        const QUuid id = seam().sessionId().value();
        QCOMPARE(service().count("POST", "/api/mocks/start"), 1);
        QCOMPARE(service().count("POST", "/api/live/start"), 0);
        QCOMPARE(service().count("POST", "/api/answer/warm"), 0);
        // No call audio in a mock: one microphone transcriber, the call capture untouched.
        QCOMPARE(platform->made.size(), 1);
        QCOMPARE(me()->silenceToEndTurn, std::nullopt);
        QCOMPARE(platform->call.starts.load(), 0);
        QVERIFY(!platform->requested.contains(Permissions::Kind::screenRecording));
        // Every question's voice is fetched at once.
        QVERIFY(service().waitForCount("POST", "/api/speech", 3));

        const QString q1 = QStringLiteral("Mock question number 1 about your work?");
        QCOMPARE(model->status(), QStringLiteral("Question 1 of 3"));
        QCOMPARE(model->currentQuestion(), q1);
        QCOMPARE(segmentTexts(model->segments()), QStringList{QStringLiteral("Panel:") + q1});
        QVERIFY(model->isSpeakingQuestion());
        QVERIFY(answerSettled());
        QCOMPARE(logCount(QStringLiteral("coach: answering (mock)")), 1);

        // The question is read aloud; the microphone is deaf meanwhile and 0.5 s after.
        QTRY_VERIFY(player->isPlaying());
        me()->partial(QStringLiteral("The voice of the question"));
        pump();
        finishVoice();
        QCOMPARE(player->played.size(), 1);
        clock->advance(400);
        me()->final(QStringLiteral("echo of the speaker"));
        pump();
        QCOMPARE(model->segments().size(), 1);
        clock->advance(100);
        const QString answer1 = words(15, QStringLiteral("answer"));
        me()->partial(answer1);
        pump();
        QCOMPARE(model->segments().size(), 2);

        // Next: the answer (still a partial) goes out for a follow-up, which comes next.
        model->nextQuestion();
        QCOMPARE(model->status(), QStringLiteral("Thinking of a follow-up…"));
        QVERIFY(model->isPreparingFollowUp());
        model->nextQuestion(); // ignored while one is being prepared
        QTRY_VERIFY(!model->isPreparingFollowUp());
        QCOMPARE(service().count("POST", "/api/follow-up"), 1);
        const QJsonObject body = service().last("POST", "/api/follow-up")->json();
        QCOMPARE(body.value(QStringLiteral("question")).toString(), q1);
        QCOMPARE(body.value(QStringLiteral("answer")).toString(), answer1);
        QCOMPARE(body.value(QStringLiteral("english")).toString(), QStringLiteral("australian"));
        QVERIFY(!body.contains(QStringLiteral("model")));
        QVERIFY(!body.contains(QStringLiteral("roleId")));
        QCOMPARE(service().last("POST", "/api/follow-up")->header("X-Session-Id"), uuidLower(id).toUtf8());
        QVERIFY(model->isFollowUp());
        QCOMPARE(model->status(), QStringLiteral("Follow-up to question 1"));
        QCOMPARE(model->segments().last().text,
                 QStringLiteral("Follow-up: ") + CannedReplies::cannedFollowUp());
        QCOMPARE(model->currentQuestion(), CannedReplies::cannedFollowUp());
        QCOMPARE(model->questionIndex(), 0);
        // The microphone's segment of the first answer was finished, not handed on as a turn.
        QVERIFY(model->segments().at(1).isFinal);

        // A follow-up gets no follow-up of its own.
        finishVoice();
        clock->advance(600);
        me()->final(words(20, QStringLiteral("more")));
        pump();
        model->nextQuestion();
        QCOMPARE(model->status(), QStringLiteral("Question 2 of 3"));
        QCOMPARE(service().count("POST", "/api/follow-up"), 1);

        // A short answer asks nothing of the service.
        finishVoice();
        clock->advance(600);
        me()->final(words(14, QStringLiteral("short")));
        pump();
        model->nextQuestion();
        QCOMPARE(model->status(), QStringLiteral("Question 3 of 3"));
        QCOMPARE(service().count("POST", "/api/follow-up"), 1);

        // The last question with a follow-up, then the end.
        finishVoice();
        clock->advance(600);
        me()->final(words(16, QStringLiteral("last")));
        pump();
        model->nextQuestion();
        QTRY_VERIFY(model->isFollowUp());
        QCOMPARE(service().count("POST", "/api/follow-up"), 2);
        model->nextQuestion();
        QVERIFY(!model->isRunning());
        QCOMPARE(model->questionIndex(), 2);
        QCOMPARE(model->status(), QStringLiteral("Stopped · saving…"));
        clock->advance(SessionModel::stopWaitMs);
        QTRY_VERIFY(!model->isStopping());
        QCOMPARE(sessionFiles().size(), 1);
        const SavedSession saved = savedSession();
        QCOMPARE(saved.id, id);
        QCOMPARE(saved.setup->kind, SessionSetup::Kind::mock);
        QStringList panel;
        for (const SavedSession::Turn& turn : saved.turns)
            if (turn.speaker == QStringLiteral("Panel"))
                panel << turn.text;
        QCOMPARE(panel.size(), 5);
        QVERIFY(panel.at(1).startsWith(QStringLiteral("Follow-up: ")));
        // The debrief always runs for a mock; exactly one save.
        QVERIFY(service().waitForRequest("POST", "/api/feedback"));
        QCOMPARE(model->status().left(8), QStringLiteral("Saved · "));
        QTest::qWait(100);
        QCOMPARE(logCount(QStringLiteral("status: Saved")), 1);
        QCOMPARE(service().count("POST", "/api/feedback"), 1);
    }

    // The transcriber goes on with a turn that Next closed while the user was still
    // speaking. What it still says of that turn belongs to the first question: it never
    // shows under the next one, never reaches the coach and is never sent as the next
    // question's answer. Said during the next question's voice, it is dropped.
    void nextWhileTheUserIsStillSpeaking_data() {
        QTest::addColumn<bool>("readAloud");
        QTest::newRow("questions shown") << false;
        QTest::newRow("questions read aloud") << true;
    }
    void nextWhileTheUserIsStillSpeaking() {
        QFETCH(bool, readAloud);
        answerWith(QStringLiteral("A suggested answer."));
        startWith(mockSetup(2, true, readAloud));
        if (readAloud)
            finishVoice();
        clock->advance(600);
        me()->partial(QStringLiteral("I led the team"));
        pump();
        // Too short for a follow-up: on to question 2.
        model->nextQuestion();
        QTRY_COMPARE(model->questionIndex(), 1);
        QVERIFY(!model->isPreparingFollowUp());

        me()->partial(QStringLiteral("I led the team through"));
        me()->final(QStringLiteral("I led the team through the migration"));
        pump();
        const QString q1 = QStringLiteral("Panel:Mock question number 1 about your work?");
        const QString q2 = QStringLiteral("Panel:Mock question number 2 about your work?");
        const QString said = readAloud ? QStringLiteral("You:I led the team")
                                       : QStringLiteral("You:I led the team through the migration");
        QCOMPARE(segmentTexts(model->segments()), (QStringList{q1, said, q2}));
        for (const AnswerRequest::Turn& turn : coachSeam().history())
            QVERIFY2(!turn.text.contains(QStringLiteral("migration")), qPrintable(turn.text));

        // The answer to question 2 is its own.
        if (readAloud)
            finishVoice();
        clock->advance(600);
        const QString answer2 = words(15, QStringLiteral("second"));
        me()->final(answer2);
        pump();
        QCOMPARE(segmentTexts(model->segments()),
                 (QStringList{q1, said, q2, QStringLiteral("You:") + answer2}));
        model->nextQuestion();
        QVERIFY(service().waitForCount("POST", "/api/follow-up", 1));
        QCOMPARE(service().last("POST", "/api/follow-up")->json().value(QStringLiteral("answer")).toString(),
                 answer2);
    }

    void mockQuestionCountsAsCallText() {
        startWith(mockSetup(1, false, false));
        // The user repeats the question they were just asked: taken for the speaker's echo.
        me()->final(QStringLiteral("mock question number 1 about"));
        pump();
        QCOMPARE(model->segments().size(), 1);
        me()->final(QStringLiteral("I would start with the data"));
        pump();
        QCOMPARE(model->segments().size(), 2);
    }

    void mockEndsAfterTheLastQuestion() {
        startWith(mockSetup(3, false, false));
        model->nextQuestion();
        model->nextQuestion();
        QCOMPARE(model->questionIndex(), 2);
        QVERIFY(model->isRunning());
        model->nextQuestion();
        QVERIFY(!model->isRunning());
        QCOMPARE(model->questionIndex(), 2);
        clock->advance(SessionModel::stopWaitMs);
        QTRY_VERIFY(!model->isStopping());
        QCOMPARE(sessionFiles().size(), 1);
    }

    void followUpWithoutText_data() {
        QTest::addColumn<QJsonValue>("followUp");
        QTest::addColumn<int>("status");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 200;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 200;
        QTest::newRow("empty") << QJsonValue(QString()) << 200;
        QTest::newRow("white space") << QJsonValue(QStringLiteral(" \n\t ")) << 200;
        QTest::newRow("not text") << QJsonValue(42) << 200;
        QTest::newRow("refused") << QJsonValue(QStringLiteral("Why?")) << 500;
    }
    void followUpWithoutText() {
        QFETCH(QJsonValue, followUp);
        QFETCH(int, status);
        QJsonObject reply;
        if (!followUp.isUndefined())
            reply.insert(QStringLiteral("followUp"), followUp);
        service().on("POST", "/api/follow-up", FakeReply::json(status, reply));
        startWith(mockSetup(2, true, false));
        me()->final(words(15));
        pump();
        model->nextQuestion();
        QTRY_COMPARE(model->status(), QStringLiteral("Question 2 of 2"));
        QVERIFY(!model->isFollowUp());
        QVERIFY(!model->isPreparingFollowUp());
        for (const Segment& segment : model->segments())
            QVERIFY(!segment.text.startsWith(QStringLiteral("Follow-up")));
    }

    void followUpTimeLimit() {
        service().on("POST", "/api/follow-up", FakeReply::never());
        startWith(mockSetup(2, true, false));
        me()->final(words(15));
        pump();
        model->nextQuestion();
        QVERIFY(service().waitForRequest("POST", "/api/follow-up"));
        clock->advance(SessionModel::followUpTimeoutMs - 1);
        QVERIFY(model->isPreparingFollowUp());
        clock->advance(1);
        QCOMPARE(model->status(), QStringLiteral("Question 2 of 2"));
        QVERIFY(!model->isPreparingFollowUp());
    }

    void lateFollowUpIsDropped_data() {
        QTest::addColumn<bool>("newSession");
        QTest::newRow("after the stop") << false;
        QTest::newRow("in the next session") << true;
    }
    void lateFollowUpIsDropped() {
        QFETCH(bool, newSession);
        QJsonObject reply;
        reply.insert(QStringLiteral("followUp"), QStringLiteral("Too late?"));
        service().on("POST", "/api/follow-up", FakeReply::json(200, reply).delayed(300));
        startWith(mockSetup(2, true, false));
        me()->final(words(15));
        pump();
        model->nextQuestion();
        QVERIFY(service().waitForRequest("POST", "/api/follow-up"));
        stopAndSave();
        QVERIFY(!model->isPreparingFollowUp());
        if (newSession) {
            startWith(mockSetup(2, true, false));
            QVERIFY(model->isRunning());
        }
        const QString status = model->status();
        QTest::qWait(500);
        QCOMPARE(model->status(), status);
        for (const Segment& segment : model->segments())
            QVERIFY(!segment.text.startsWith(QStringLiteral("Follow-up")));
        QCOMPARE(model->isFollowUp(), false);
    }

    void voiceThatNeverEndsUnmutesAfterItsTimeLimit() {
        fx->signIn(kEmail);
        startWith(mockSetup(1, false));
        QVERIFY(model->isSpeakingQuestion());
        QTRY_COMPARE(player->played.size(), 1);
        // Played, but never reported finished.
        clock->advance(QuestionSpeaker::soundTimeoutMs);
        QTRY_VERIFY(!model->isSpeakingQuestion());
        clock->advance(SessionModel::micMuteAfterQuestionMs);
        me()->final(QStringLiteral("Now I can answer"));
        pump();
        QCOMPARE(model->segments().size(), 2);
    }

    // ---- guards ----

    void secondStopWaitsAndSavesOnce() {
        startWith(liveSetup());
        them()->final(QStringLiteral("Welcome to the interview"));
        pump();
        bool firstDone = false;
        bool secondDone = false;
        [](SessionModel* m, bool* done) -> QCoro::Task<void> {
            co_await m->stop();
            *done = true;
        }(model.get(), &firstDone);
        [](SessionModel* m, bool* done) -> QCoro::Task<void> {
            co_await m->stop();
            *done = true;
        }(model.get(), &secondDone);
        QVERIFY(!firstDone && !secondDone);
        clock->advance(SessionModel::stopWaitMs);
        QTRY_VERIFY(firstDone && secondDone);
        QCOMPARE(sessionFiles().size(), 1);
        QCOMPARE(logCount(QStringLiteral("status: Saved")), 1);
        // Once stopped, a stop does nothing.
        model->stop();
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
        QSignalSpy starting(model.get(), &SessionModel::isStartingChanged);
        QSignalSpy stopping(model.get(), &SessionModel::isStoppingChanged);
        startWith(liveSetup());
        QCOMPARE(starting.count(), 2);
        const QUuid first = seam().sessionId().value();
        them()->final(QStringLiteral("Welcome to the interview"));
        me()->partial(QStringLiteral("Thank you for having me"));
        pump();
        model->stop();
        QVERIFY(model->isStopping());
        QCOMPARE(stopping.count(), 1);

        runTask(model->toggle());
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
        QCOMPARE(starting.count(), 4);
    }

    // The quit awaits finish(): it must not end the process before the session is saved.
    void finishCompletesWhatRuns_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("nothing runs") << "idle";
        QTest::newRow("a session runs") << "running";
        QTest::newRow("a stop is under way") << "stopping";
    }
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
        platform->call.deliver(FakeCapture::bufferAtLevel(0.6f));
        platform->mic.deliver(FakeCapture::bufferAtLevel(0.5f, 2048));
        if (soundCheck)
            runTask(model->stopSoundCheck());
        else
            model->stop();
        pump();
        QCOMPARE(model->systemLevel(), 0.0f);
        QCOMPARE(model->micLevel(), 0.0f);
        clock->advance(SessionModel::stopWaitMs);

        // The next check's levels show again.
        runTask(model->startSoundCheck(true));
        QVERIFY(model->isChecking());
        platform->mic.deliver(FakeCapture::bufferAtLevel(0.5f, 2048));
        pump();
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
        Account::shared().signOut();
        if (!afterwards.isEmpty())
            fx->signIn(afterwards);
        stopAndSave();
        const SavedSession saved = savedSession();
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
        platform->mic.holdStart = true;
        bool firstDone = false;
        [](SessionModel* m, bool* done) -> QCoro::Task<void> {
            co_await m->start();
            *done = true;
        }(model.get(), &firstDone);
        QTRY_VERIFY(platform->mic.isStarting());
        runTask(model->start());
        QCOMPARE(service().count("POST", "/api/live/start"), 1);
        platform->mic.finishStart();
        QTRY_VERIFY(firstDone);
        QVERIFY(model->isRunning());
        QCOMPARE(platform->made.size(), 2);
    }

    void failedSaveShowsInTheStatus() {
        // A file where the sessions folder should be: nothing can be written there.
        const QString blocked = QDir(TestEnv::dataDir()).filePath(QStringLiteral("blocked"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        SessionStore::shared().setFolder(QDir(blocked).filePath(QStringLiteral("Sessions")));
        startWith(liveSetup());
        them()->final(QStringLiteral("Welcome to the interview"));
        pump();
        stopAndSave();
        QVERIFY2(model->status().startsWith(QStringLiteral("Couldn't save this session: ")),
                 qPrintable(model->status()));
        QCOMPARE(service().count("POST", "/api/feedback"), 0);
        QCOMPARE(Account::shared().currentSessionId(), std::nullopt);
    }

    void nothingToSave() {
        startWith(liveSetup());
        // Text from before this session is not part of it.
        stopAndSave();
        QCOMPARE(model->status(), QStringLiteral("Stopped · nothing to save"));
        QVERIFY(sessionFiles().isEmpty());
    }

    void segmentsFromBeforeTheStartAreNotSaved() {
        seam().handleFinal(Speaker::them, QStringLiteral("From an earlier session"));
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
        service().on("POST", "/api/answer/warm", FakeReply::json(403, refusal).delayed(300));
        if (after == "refusal")
            platform->granted.insert(Permissions::Kind::microphone, false);
        startWith(liveSetup());
        if (after == "save") {
            them()->final(QStringLiteral("Welcome"));
            pump();
            stopAndSave();
        }
        const QString before = model->status();
        QVERIFY(QTest::qWaitFor([this] { return logCount(QStringLiteral("warm-up: ")) > 0; }, 5000));
        pump();
        if (after == "running")
            QCOMPARE(model->status(), QStringLiteral("Your plan has no answers left."));
        else
            QCOMPARE(model->status(), before);
    }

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
        QCOMPARE(model->status(), QStringLiteral("Something else"));
    }

    void soundCheckFailures() {
        platform->call.startError = captureError(CaptureError::Kind::noOutputDevice);
        runTask(model->startSoundCheck(true));
        QCOMPARE(model->status(), QStringLiteral("Couldn't capture call audio: ") +
                                      CaptureError(CaptureError::Kind::noOutputDevice).description());
        QCOMPARE(platform->mic.starts.load(), 0);
        platform->call.startError = nullptr;
        platform->mic.startError = captureError(CaptureError::Kind::noMicrophone);
        runTask(model->startSoundCheck(true));
        QVERIFY(model->status().startsWith(QStringLiteral("Microphone failed to start: ")));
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
        QVERIFY(platform->call.starts <= 1 && platform->mic.starts <= 1);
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
        QCOMPARE(them()->buffers.load(), 1);
        // And no sound check starts while a session runs.
        runTask(model->startSoundCheck(true));
        QVERIFY(!model->isChecking());
    }
};

KESTROVA_TEST_MAIN(TestSessionModel)
#include "tst_sessionmodel.moc"
