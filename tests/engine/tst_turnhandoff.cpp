// The transcript of a running session and the hand-off of the transcribers' text to the
// coach, on fakes: fake transcribers played by the test, the fake service, a fake clock.
#include "RunTask.h"
#include "SessionModelFixture.h"
#include "TestEnv.h"

#include "engine/Coach.h"
#include "engine/EchoFilter.h"
#include "engine/SessionModel.h"
#include "engine/TranscriptModel.h"

#include <QAbstractItemModelTester>
#include <functional>

class TestTurnHandOff : public QObject, protected SessionModelFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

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

    // The coach answered a pause of the interviewers at once, with what the recognizer had
    // heard so far; the recognizer's final reading of the same speech follows. It is not
    // answered again: the answer's question takes the reading, or, where the reading drops
    // the words answered, the turn keeps them. Words after the pause are answered again only
    // when they make a question on their own (a question mark, or 6 words), however much
    // they change the whole. Whether the turn goes on from the turn before is decided at its
    // first answer and holds to its end, also when that end comes after the continuation
    // window has closed.
    void aPauseAnswerIsTiedToItsReading_data() {
        QTest::addColumn<QString>("previous"); // an interviewer turn before, answered
        QTest::addColumn<int>("gapMs");        // from its end to the pause
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("final");
        QTest::addColumn<int>("answers");
        QTest::addColumn<QString>("panel");    // the interviewers' segment, closed
        QTest::addColumn<QString>("question"); // the shown answer's question at the end
        const QString heard =
            QStringLiteral("tell me about a time you had to lead a team through a big change at work");
        const QString read =
            QStringLiteral("Tell me about the time you head to leave the team true a big change at work?");
        const QString more = QStringLiteral(" And what did you learn from it?");
        const QString none;
        QTest::newRow("revised reading") << none << 0 << heard << read << read << 1 << read << read;
        // The answer's question reads as the turn is saved, also when only its end revises the
        // words answered at the pause.
        QTest::newRow("the turn's end revises the reading")
            << none << 0 << heard << heard << read << 1 << read << read;
        QTest::newRow("a few more words") << none << 0 << heard << read << read + " last year" << 1
                                          << read + " last year" << read + " last year";
        QTest::newRow("four more words") << none << 0 << heard << read << read + " in your last job" << 1
                                         << read + " in your last job" << read + " in your last job";
        const QString short10 = QStringLiteral("so how did you plan the work for the team");
        QTest::newRow("five more words on ten")
            << none << 0 << short10 << short10 << short10 + " in your last two jobs" << 1
            << short10 + " in your last two jobs" << short10 + " in your last two jobs";
        QTest::newRow("six more words")
            << none << 0 << short10 << short10 << short10 + " in each of your last two jobs" << 2
            << short10 + " in each of your last two jobs" << short10 + " in each of your last two jobs";
        QTest::newRow("a question goes on")
            << none << 0 << heard << read << read + more << 2 << read + more << read + more;
        QTest::newRow("reading drops the words")
            << none << 0 << heard << QString() << QString() << 1 << heard << heard;
        QTest::newRow("kept words go on with a question")
            << none << 0 << heard << QString() << QStringLiteral("And why?") << 2 << heard + " And why?"
            << heard + " And why?";
        QTest::newRow("a pause not answered") << none << 0 << QStringLiteral("the a of the") << QString()
                                              << QString() << 0 << QString() << QString();
        // The recognizer lags behind the audio: at the pause it had heard only the first words.
        QTest::newRow("a lagging recognizer's reading")
            << none << 0 << QStringLiteral("tell me about a time") << read << read << 1 << read << read;
        // The turn's end comes 0.3 s after its pause.
        const QString before = QStringLiteral("We are moving our billing to a new platform.");
        QTest::newRow("pause and end within the window")
            << before << 5000 << heard << heard << heard << 1 << heard << before + ' ' + heard;
        QTest::newRow("pause within the window, end after it")
            << before << 7800 << heard << heard << heard << 1 << heard << before + ' ' + heard;
        QTest::newRow("pause within the window, end after it with a few more words")
            << before << 7800 << heard << heard << heard + " in your last job" << 1
            << heard + " in your last job" << before + ' ' + heard + " in your last job";
        QTest::newRow("pause within the window, end after it with a question")
            << before << 7800 << heard << heard << heard + more << 2 << heard + more
            << before + ' ' + heard + more;
        QTest::newRow("pause after the window")
            << before << 8000 << heard << heard << heard << 1 << heard << heard;
    }
    void aPauseAnswerIsTiedToItsReading() {
        QFETCH(QString, previous);
        QFETCH(int, gapMs);
        QFETCH(QString, heard);
        QFETCH(QString, reading);
        QFETCH(QString, final);
        QFETCH(int, answers);
        QFETCH(QString, panel);
        QFETCH(QString, question);
        startWith(liveSetup());
        if (!previous.isEmpty()) {
            them()->final(previous);
            pump();
            QVERIFY(answerSettled());
            QCOMPARE(logCount(QStringLiteral("coach: answering")), 1);
            logs->clear();
            clock->advance(gapMs);
        }
        them()->partial(heard);
        them()->pause(heard);
        them()->pauseRead(reading);
        if (!reading.isEmpty())
            them()->partial(reading);
        pump();
        clock->advance(Coach::questionMarkSettleMs);
        if (final != reading)
            them()->partial(final);
        them()->final(final);
        pump();
        QVERIFY(answerSettled());
        QCOMPARE(logCount(QStringLiteral("coach: answering")), answers);
        QCOMPARE(logCount(QStringLiteral("coach: answering (pause)")), std::min(answers, 1));
        QStringList segments = segmentTexts(model->segments());
        if (!previous.isEmpty())
            QCOMPARE(segments.takeFirst(), QStringLiteral("Panel:") + previous);
        QCOMPARE(segments, panel.isEmpty() ? QStringList() : QStringList{QStringLiteral("Panel:") + panel});
        if (answers > 0)
            QCOMPARE(coach().suggestion()->question, question);
    }

    // A recognizer far behind the audio gives its final reading of the pause only after the
    // answer has finished: the saved answer's question still reads as the turn was saved,
    // above the answer that answers it.
    void aLateReadingRenamesTheFinishedAnswer() {
        startWith(liveSetup());
        const QString heard =
            QStringLiteral("tell me about her time you mentored a junior colleague and what");
        const QString reading =
            QStringLiteral("Tell me about the time you mentor to junior colleague and what");
        them()->partial(heard);
        them()->pause(heard);
        pump();
        QVERIFY(answerSettled());
        QCOMPARE(coach().answersSince(*model->startedAt()).size(), qsizetype(1));
        them()->pauseRead(reading);
        const QString turn = reading + QStringLiteral(" the result was");
        them()->partial(turn);
        them()->final(turn);
        pump();
        QCOMPARE(logCount(QStringLiteral("coach: answering")), 1);
        QCOMPARE(coach().suggestion()->question, turn);
        stopAndSave();
        const SavedSession saved = savedSession();
        QCOMPARE(saved.answers.size(), qsizetype(1));
        QCOMPARE(saved.answers.first().question, turn);
    }

    // The recognizer rejected what the microphone's transcriber showed: the user said
    // nothing, so the coach hears of no turn of theirs (no empty turn in the history, and the
    // question in progress goes on).
    void withdrawnMicrophoneTextIsNoTurn() {
        startWith(liveSetup());
        me()->final(QStringLiteral("I led the team"));
        them()->final(QStringLiteral("Tell me about the hardest part of it"));
        me()->partial(QStringLiteral("the a"));
        me()->final(QString());
        pump();
        QCOMPARE(segmentTexts(model->segments()),
                 (QStringList{QStringLiteral("You:I led the team"),
                              QStringLiteral("Panel:Tell me about the hardest part of it")}));
        QCOMPARE(coachSeam().history().size(), 2);
        QVERIFY(!coachSeam().youSpokeSinceQuestion());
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
};

KESTROVA_TEST_MAIN(TestTurnHandOff)
#include "tst_turnhandoff.moc"
