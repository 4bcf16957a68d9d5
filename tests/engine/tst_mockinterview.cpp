// The question flow of a mock interview, on fakes: the microphone's fake transcriber played
// by the test, the fake service, a fake question voice and a fake clock.
#include "CannedReplies.h"
#include "RunTask.h"
#include "SessionModelFixture.h"
#include "TestEnv.h"

#include "engine/Coach.h"
#include "engine/MockInterview.h"
#include "engine/QuestionSpeaker.h"
#include "engine/SessionModel.h"
#include "model/ValueText.h"

#include <QJsonObject>

// Plays both sides of a mock interview against SessionModel: the test speaks through me(), ends
// the question's voice with finishVoice() and moves on with nextQuestion(). Time limits run on the
// fake clock and pass when a test advances it, while replies of the fake service arrive through
// the event loop, hence the QTRY checks. pump() follows what is said so that it has reached the
// model before the next check.
class TestMockInterview : public QObject, protected SessionModelFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this pair around each data row as well, so rows share no session.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Walks through three questions with follow-ups and voice: question 1 and its follow-up,
    // question 2 with an answer too short for one, question 3 and its follow-up, then the end and
    // the save. Each step builds on the state left by the one before, so the order of the blocks
    // matters.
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
        // Already true before the player has started, so the microphone is deaf while the voice is
        // still being fetched.
        QVERIFY(model->isSpeakingQuestion());
        QVERIFY(answerSettled());
        QCOMPARE(logCount(QStringLiteral("coach: answering (mock)")), 1);

        // The question is read aloud; the microphone is deaf meanwhile and 0.5 s after.
        QTRY_VERIFY(player->isPlaying());
        me()->partial(QStringLiteral("The voice of the question"));
        pump();
        finishVoice();
        QCOMPARE(player->played.size(), 1);
        // 400 ms after the voice the mute of 500 ms still holds and the final is dropped. The
        // further 100 ms reach the limit exactly, and speech counts from there on.
        clock->advance(400);
        me()->final(QStringLiteral("echo of the speaker"));
        pump();
        QCOMPARE(model->segments().size(), 1);
        clock->advance(100);
        // Fifteen words is the shortest answer that gets a follow-up; the fourteen further down
        // get none.
        const QString answer1 = words(15, QStringLiteral("answer"));
        me()->partial(answer1);
        pump();
        QCOMPARE(model->segments().size(), 2);

        // Next: the answer (still a partial) goes out for a follow-up, which comes next.
        model->nextQuestion();
        QCOMPARE(model->status(), QStringLiteral("Thinking of a follow-up…"));
        QVERIFY(model->isPreparingFollowUp());
        // Without this guard a second press would send another request or skip the question, which
        // the count of one request and the index of 0 below rule out.
        model->nextQuestion(); // ignored while one is being prepared
        QTRY_VERIFY(!model->isPreparingFollowUp());
        QCOMPARE(service().count("POST", "/api/follow-up"), 1);
        const QJsonObject body = service().last("POST", "/api/follow-up")->json();
        QCOMPARE(body.value(QStringLiteral("question")).toString(), q1);
        QCOMPARE(body.value(QStringLiteral("answer")).toString(), answer1);
        QCOMPARE(body.value(QStringLiteral("english")).toString(), QStringLiteral("australian"));
        // Neither key is sent at all when the setup has nothing for it, rather than sent empty.
        QVERIFY(!body.contains(QStringLiteral("model")));
        QVERIFY(!body.contains(QStringLiteral("roleId")));
        QCOMPARE(service().last("POST", "/api/follow-up")->header("X-Session-Id"), uuidLower(id).toUtf8());
        QVERIFY(model->isFollowUp());
        QCOMPARE(model->status(), QStringLiteral("Follow-up to question 1"));
        QCOMPARE(model->segments().last().text,
                 QStringLiteral("Follow-up: ") + CannedReplies::cannedFollowUp());
        QCOMPARE(model->currentQuestion(), CannedReplies::cannedFollowUp());
        // A follow-up belongs to its question, so the index stays and moves on with the next
        // question proper.
        QCOMPARE(model->questionIndex(), 0);
        // The microphone's segment of the first answer was finished, not handed on as a turn.
        QVERIFY(model->segments().at(1).isFinal);

        // A follow-up gets no follow-up of its own.
        finishVoice();
        clock->advance(600);
        // Twenty words would be enough for a follow-up, so the unchanged request count shows that
        // being an answer to a follow-up is what prevents it.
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
        // Pressed on the follow-up to the last question, this has nowhere to go and ends the
        // session. The index stays at 2 instead of running past the end.
        model->nextQuestion();
        QVERIFY(!model->isRunning());
        QCOMPARE(model->questionIndex(), 2);
        QCOMPARE(model->status(), QStringLiteral("Stopped · saving…"));
        // Stopping waits on the clock before the session is saved, so the file is looked for after
        // this wait has passed.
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
        // Three questions and two follow-ups. The follow-up to question 1 comes second, so turns
        // are saved in the order they were asked.
        QCOMPARE(panel.size(), 5);
        QVERIFY(panel.at(1).startsWith(QStringLiteral("Follow-up: ")));
        // The debrief always runs for a mock; exactly one save.
        QVERIFY(service().waitForRequest("POST", "/api/feedback"));
        QCOMPARE(model->status().left(8), QStringLiteral("Saved · "));
        // Real time, not the fake clock: it gives an unwanted second save or debrief the chance to
        // appear before the counts are checked.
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
    // Both rows close a turn in the middle of a sentence and then let the transcriber finish it.
    // With questions shown, the rest is added to the closed turn; read aloud, it falls into the
    // voice of question 2 and the turn keeps its first four words.
    void nextWhileTheUserIsStillSpeaking() {
        QFETCH(bool, readAloud);
        answerWith(QStringLiteral("A suggested answer."));
        startWith(mockSetup(2, true, readAloud));
        if (readAloud)
            finishVoice();
        // Gets past the mute that follows the voice. In the row without a voice it changes
        // nothing.
        clock->advance(600);
        me()->partial(QStringLiteral("I led the team"));
        pump();
        // Too short for a follow-up: on to question 2.
        model->nextQuestion();
        QTRY_COMPARE(model->questionIndex(), 1);
        QVERIFY(!model->isPreparingFollowUp());

        // The same turn as the partial before Next, so its text grows from the old beginning. A
        // model that took it for new speech would open a segment below question 2.
        me()->partial(QStringLiteral("I led the team through"));
        me()->final(QStringLiteral("I led the team through the migration"));
        pump();
        const QString q1 = QStringLiteral("Panel:Mock question number 1 about your work?");
        const QString q2 = QStringLiteral("Panel:Mock question number 2 about your work?");
        const QString said = readAloud ? QStringLiteral("You:I led the team")
                                       : QStringLiteral("You:I led the team through the migration");
        // The order matters as much as the text: the late words change the second segment in place
        // and q2 stays last.
        QCOMPARE(segmentTexts(model->segments()), (QStringList{q1, said, q2}));
        // The coach must not see the late words in either row, even where the transcript shows
        // them.
        for (const AnswerRequest::Turn& turn : coachSeam().history())
            QVERIFY2(!turn.text.contains(QStringLiteral("migration")), qPrintable(turn.text));

        // The answer to question 2 is its own.
        if (readAloud)
            finishVoice();
        clock->advance(600);
        const QString answer2 = words(15, QStringLiteral("second"));
        // New speech after the closed turn has ended, so it opens a segment of its own. At fifteen
        // words it is just long enough to be sent, which lets the request prove that nothing of
        // the first answer was mixed in.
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

    // With follow-ups off and nothing said, Next steps straight through: two presses go from index
    // 0 to 2, and the third ends the session with the index unchanged.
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
        // Undefined marks the row in which the key is left out of the reply altogether, unlike an
        // explicit null.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 200;
        QTest::newRow("empty") << QJsonValue(QString()) << 200;
        QTest::newRow("white space") << QJsonValue(QStringLiteral(" \n\t ")) << 200;
        QTest::newRow("not text") << QJsonValue(42) << 200;
        // The text itself would do, so this row shows that a failed status is enough to discard
        // it.
        QTest::newRow("refused") << QJsonValue(QStringLiteral("Why?")) << 500;
    }
    // Whatever is wrong with the reply, the interview goes on to question 2 as if no follow-up had
    // been wanted, and no empty "Follow-up" segment is left in the transcript.
    void followUpWithoutText() {
        QFETCH(QJsonValue, followUp);
        QFETCH(int, status);
        QJsonObject reply;
        if (!followUp.isUndefined())
            reply.insert(QStringLiteral("followUp"), followUp);
        service().on("POST", "/api/follow-up", FakeReply::json(status, reply));
        startWith(mockSetup(2, true, false));
        // Long enough to make the request; a shorter answer would reach question 2 without it and
        // prove nothing.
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
        // Checks the limit from both sides: one millisecond short of it the model still waits, and
        // the last one moves it on. The request must be out first, hence the wait above.
        clock->advance(MockInterview::followUpTimeoutMs - 1);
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
    // The session is stopped while the reply is under way. The reply must then change nothing,
    // neither in the stopped session nor in a new one started before it arrives, which would
    // otherwise get a follow-up to a question it never asked.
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
        // Stopping ends the preparation itself and does not wait for the reply.
        QVERIFY(!model->isPreparingFollowUp());
        if (newSession) {
            startWith(mockSetup(2, true, false));
            QVERIFY(model->isRunning());
        }
        // Taken after the new session has started, so that a change from here on can be put down
        // to the late reply.
        const QString status = model->status();
        // Outlasts the 300 ms delay of the reply in real time.
        QTest::qWait(500);
        QCOMPARE(model->status(), status);
        for (const Segment& segment : model->segments())
            QVERIFY(!segment.text.startsWith(QStringLiteral("Follow-up")));
        QCOMPARE(model->isFollowUp(), false);
    }

    // finishVoice() is never called here, so without a time limit the microphone would stay deaf
    // for the rest of the interview.
    void voiceThatNeverEndsUnmutesAfterItsTimeLimit() {
        fx->signIn(kEmail);
        startWith(mockSetup(1, false));
        QVERIFY(model->isSpeakingQuestion());
        QTRY_COMPARE(player->played.size(), 1);
        // Played, but never reported finished.
        clock->advance(QuestionSpeaker::soundTimeoutMs);
        QTRY_VERIFY(!model->isSpeakingQuestion());
        // The mute after a question applies after a timeout too, so speech counts once this has
        // passed as well.
        clock->advance(MockInterview::micMuteAfterQuestionMs);
        me()->final(QStringLiteral("Now I can answer"));
        pump();
        QCOMPARE(model->segments().size(), 2);
    }
};

KESTROVA_TEST_MAIN(TestMockInterview)
#include "tst_mockinterview.moc"
