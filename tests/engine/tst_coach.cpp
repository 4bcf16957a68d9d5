/*
 * Drives a Coach with a fake clock, a fake service and a log recorder, and checks which questions
 * it answers, what it sends, what it shows and how ratings travel. Speech enters through heard and
 * turnEnded, or a test starts an answer directly through the seam. The question answered is read
 * back from the log, the request from the service. Replies are either nextAnswer, sent at once, or
 * a stream that the test plays out. The times Coach measures follow the fake clock, while replies
 * arrive through the real event loop, so a test advances the one and waits for the other.
 */
#include "CannedRatings.h"
#include "CannedReplies.h"
#include "CoachTestSeam.h"
#include "FakeClock.h"
#include "LogRecorder.h"
#include "ServiceFixture.h"
#include "TestEnv.h"

#include "engine/Coach.h"
#include "model/Words.h"
#include "platform/Log.h"
#include "service/Account.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

// Flattens the sent history so that one comparison checks speakers, texts and order: {"speaker":
// "Panel", "text": "turn 2"} becomes "Panel:turn 2". A missing key reads as an empty string, so a
// broken turn shows up as a mismatch rather than being skipped.
QStringList turnTexts(const QJsonArray& history) {
    QStringList texts;
    for (const QJsonValue& turn : history)
        texts << turn.toObject().value(QStringLiteral("speaker")).toString() + QLatin1Char(':') +
                     turn.toObject().value(QStringLiteral("text")).toString();
    return texts;
}

// Keeps the order of the array, so a comparison fails on swapped pairs as well as on missing or
// repeated ones.
QStringList usedPairs(const QJsonArray& used) {
    QStringList pairs;
    for (const QJsonValue& pair : used)
        pairs << pair.toObject().value(QStringLiteral("question")).toString() + QStringLiteral(" => ") +
                     pair.toObject().value(QStringLiteral("answer")).toString();
    return pairs;
}

// The account that init signs in. The fake ratings are looked up by this address, so the rating
// tests must use the same one.
const QString kEmail = QStringLiteral("ada@example.com");

} // namespace

// Qt Test runs init before and cleanup after each test function and each data row, so no row sees
// the Coach, the log or the queued replies of another. A slot whose name ends in _data fills the
// table for the slot named without that ending.
class TestCoach : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // Owns the fake service, so it has to exist before service() is called and must outlive coach.
    std::unique_ptr<ServiceFixture> fx;
    // What the fake service holds as ratings, found by account and feedback id. It shows the
    // outcome of posts and deletions, where the request list shows only what was sent.
    std::shared_ptr<CannedRatings> ratings;
    // Created last and destroyed first, so that the clock, the service and the log are there for
    // its whole life.
    std::unique_ptr<Coach> coach;
    // Built anew on each call and bound to the current coach, so it must not be called before init
    // has made one.
    CoachTestSeam seam() { return CoachTestSeam(*coach); }
    // Collects the log lines of one test; answersStarted and logHas read from it.
    std::unique_ptr<LogRecorder> logs;
    // What the fake service answers to "api/answer" unless a test queues a stream.
    QString nextAnswer;

    FakeService& service() { return fx->service(); }

    // The "answering" lines logged so far, each "<trigger>|<question>".
    QStringList answersStarted() const {
        // The recorder is asked without "[Kestrova] " but hands back whole lines, so the part to
        // cut off is longer than the part searched for.
        static const QString prefix = QStringLiteral("[Kestrova] coach: answering (");
        QStringList started;
        for (const QString& line : logs->startingWith(QStringLiteral("coach: answering ("))) {
            const QString rest = line.mid(prefix.size());
            // The first ") " ends the trigger, so brackets inside the question do no harm.
            // "[Kestrova] coach: answering (turn end) Why?" leaves "turn end) Why?", which becomes
            // "turn end|Why?".
            const qsizetype close = rest.indexOf(QStringLiteral(") "));
            started << rest.left(close) + QLatin1Char('|') + rest.mid(close + 2);
        }
        return started;
    }

    // The start is given without "[Kestrova] ", as in answersStarted.
    bool logHas(const QString& start) const { return !logs->startingWith(start).isEmpty(); }

    // A reply to the next answer request that the test plays out itself.
    std::shared_ptr<FakeStream> scriptAnswer(int status = 200) {
        auto stream = std::make_shared<FakeStream>();
        // A queued reply serves one request and goes before the standing handler of init; several
        // are used in the order queued. The stream is shared with the caller, who can go on
        // sending after the request has arrived.
        service().enqueue("POST", "/api/answer", FakeReply::stream(stream, status));
        return stream;
    }

    // Waits until the running answer has ended.
    bool settled() {
        // Waiting runs the event loop, which is what lets replies arrive; the fake clock stands
        // still meanwhile. It returns true at once if nothing is running and false after 5 s of
        // real time. A failed answer counts as ended too.
        return QTest::qWaitFor([this] { return !seam().isGenerating(); }, 5000);
    }

    // The body of the latest answer request.
    QJsonObject lastAnswerBody() {
        const auto request = service().last("POST", "/api/answer");
        // Without a request the body is empty, so a comparison fails instead of a null pointer
        // being followed.
        return request ? request->json() : QJsonObject();
    }

    // An answer to the question, finished with the text the fake service sends at once.
    bool answered(const QString& question, const QString& text, const QString& trigger) {
        // Has to be set before the request goes out, because the handler reads it when the request
        // arrives.
        nextAnswer = text;
        // Skips question detection, so the trigger is just a label here: a test can record a "turn
        // end" without any turn having ended.
        seam().answer(question, std::nullopt, trigger);
        return settled();
    }

private Q_SLOTS:
    void init() {
        TestEnv::reset();
        // Which question was answered is read from the log, so the log shows texts here.
        qputenv(logTextsVariable, "1");
        // The recorder comes before the fixture and the Coach, so it also catches what they log
        // while starting.
        logs = std::make_unique<LogRecorder>();
        clock = std::make_unique<FakeClock>();
        fx = std::make_unique<ServiceFixture>();
        // Sets up the feedback endpoint and keeps hold of the ratings behind it.
        ratings = CannedReplies::answerFeedback(service());
        nextAnswer = QStringLiteral("A short answer.");
        // The handler looks up nextAnswer for each request, so a test changes the reply by
        // assigning the member and needs no new handler.
        service().on("POST", "/api/answer", FakeReply::handler([this](const FakeRequest&) {
                         return FakeReply::raw(200, nextAnswer.toUtf8());
                     }));
        // Sign-in comes before the Coach, because a signed-out Coach ends an answer with an error
        // and sends no request, as signedOut shows.
        fx->signIn(kEmail);
        coach = std::make_unique<Coach>();
    }

    void cleanup() {
        // The Coach goes first, while the service, the clock and the log still exist. Some tests
        // end with an answer still open, so it may be destroyed in the middle of a request.
        coach.reset();
        fx.reset();
        clock.reset();
        logs.reset();
        // The environment belongs to the process, not to the fixture, so it has to be put back by
        // hand.
        qunsetenv(logTextsVariable);
    }

    // ---- question detection ----

    void questionMark_data() {
        // Each text is delivered and then followed by the wait at the same index, so both lists of
        // a row need the same length.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("waitsMs"); // after each text
        QTest::addColumn<QString>("answered");   // empty: nothing answered

        const QString strength = QStringLiteral("What is your biggest strength?");
        // The limit is inclusive: 300 ms without a change is enough, and the next row shows that
        // 299 ms is not.
        QTest::newRow("unchanged for 0.3 s") << QStringList{strength} << QList<int>{300} << strength;
        QTest::newRow("not yet after 0.299 s") << QStringList{strength} << QList<int>{299} << QString();
        // At 200 ms the text grows and no longer ends in a mark, so nothing is answered although
        // 500 ms pass in all.
        QTest::newRow("grows within 0.3 s") << QStringList{strength, strength + QStringLiteral(" And your")}
                                            << QList<int>{200, 300} << QString();
        // "Where?" stands for just 100 ms, too short to be answered. The longer text then stays
        // unchanged for the full 300 ms and is answered as a whole, once.
        QTest::newRow("grows into a new question")
            << QStringList{QStringLiteral("Where?"), QStringLiteral("Where? Why there?")}
            << QList<int>{100, 300} << QStringLiteral("Where? Why there?");
        // Blanks and tabs after the mark do not hide it, and they stay in the question that is
        // answered. A line break, in the next row, does hide it.
        QTest::newRow("blank and tab after the mark")
            << QStringList{QStringLiteral("Why us? \t")} << QList<int>{300} << QStringLiteral("Why us? \t");
        QTest::newRow("line break after the mark")
            << QStringList{QStringLiteral("Why us?\n")} << QList<int>{300} << QString();
        // The full-width mark counts like the ASCII one.
        QTest::newRow("full-width mark") << QStringList{QStringLiteral("你为什么想要这份工作？")}
                                         << QList<int>{300} << QStringLiteral("你为什么想要这份工作？");
        // A mark counts at the end of the text only, so a question already followed by other words
        // is left to the turn's end.
        QTest::newRow("mark not at the end")
            << QStringList{QStringLiteral("Why? Well, tell me")} << QList<int>{300} << QString();
    }
    // Just partial texts are delivered and no turn ends, so an answer can come from nothing but
    // the question-mark wait.
    void questionMark() {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, waitsMs);
        QFETCH(QString, answered);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // Speech first, then time: the wait at index i measures how long text i stood
            // unchanged.
            coach->heard(Speaker::them, texts.at(i));
            clock->advance(waitsMs.at(i));
        }
        // The log writes the tab escaped.
        const QStringList expected =
            answered.isEmpty() ? QStringList()
                               : QStringList{QStringLiteral("question mark|") + escapedForLog(answered)};
        // Comparing the whole list makes a surplus answer fail as surely as a missing one.
        QCOMPARE(answersStarted(), expected);
    }

    // The same question reaches the Coach four times, as a partial three times and then as the
    // turn's final text. It must lead to one answer.
    void questionMarkAnswersOnce() {
        const QString question = QStringLiteral("How do you handle conflict in a team?");
        coach->heard(Speaker::them, QStringLiteral("How do you handle"));
        coach->heard(Speaker::them, question);
        clock->advance(100);
        // The transcriber delivers the same text again, then the turn ends with it.
        coach->heard(Speaker::them, question);
        // 400 ms after the question first arrived and 300 ms after its repeat, so the answer is
        // due whether or not a repeat starts the wait again.
        clock->advance(300);
        coach->heard(Speaker::them, question);
        coach->turnEnded(Speaker::them, question);
        // Long enough for a second wait to run out, had the last partial or the turn's end started
        // one.
        clock->advance(1000);
        QCOMPARE(answersStarted(), QStringList{QStringLiteral("question mark|") + question});
        QVERIFY(settled());
        // The log shows how many answers were started, this how many requests went out. It is
        // checked after settled(), since a request arrives only once the event loop has run.
        QCOMPARE(service().count("POST", "/api/answer"), 1);
    }

    // Without a mark a question needs six words; with one a single word will do. The same limits
    // hold at a turn's end and at a pause, so the rows are made for both triggers.
    void questionRule_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("answered");

        for (const QString& trigger : {Coach::triggerTurnEnd, Coach::triggerPause}) {
            // Row names are char strings, so the trigger is converted before the rest of the name
            // is added.
            const QByteArray t = trigger.toUtf8();
            QTest::newRow(t + ": 5 words")
                << trigger << QStringLiteral("Tell me about your background.") << false;
            QTest::newRow(t + ": 6 words")
                << trigger << QStringLiteral("Tell me about your background, please.") << true;
            QTest::newRow(t + ": 1 word and a mark") << trigger << QStringLiteral("Why?") << true;
            // The text has neither blanks nor a mark. It is still a question, so such writing is
            // not counted as one long word.
            QTest::newRow(t + ": 12 ideographs")
                << trigger << QStringLiteral("请介绍一下你最近负责的项目吧") << true;
        }
    }
    void questionRule() {
        QFETCH(QString, trigger);
        QFETCH(QString, text);
        QFETCH(bool, answered);
        // turnEnded sets its own trigger, while the pause trigger is handed to considerQuestion
        // directly. Both ways must give the same verdict.
        if (trigger == Coach::triggerTurnEnd)
            coach->turnEnded(Speaker::them, text);
        else
            coach->considerQuestion(text, trigger);
        QCOMPARE(answersStarted(), answered ? QStringList{trigger + QLatin1Char('|') + text} : QStringList());
    }

    // The first question is the same in each row; what varies is the gap, whether the user spoke
    // in between, and the next turn. "answered" is the full text expected in the log, so it shows
    // whether the turn was joined to the first question or stands alone.
    void continuation_data() {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("userSpoke");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("answered"); // empty: no second answer

        const QString first = QStringLiteral("Tell me about a project you led recently.");
        const QString learn = QStringLiteral("What did you learn from it?");
        // Two words without a mark are too little to continue a question. Three words, or two with
        // a mark, are enough, as the next two rows show.
        QTest::newRow("2 words dropped") << 3000 << false << QStringLiteral("Go ahead.") << QString();
        QTest::newRow("3 words joined") << 3000 << false << QStringLiteral("and its outcome")
                                        << first + QStringLiteral(" and its outcome");
        QTest::newRow("2 words with a mark joined")
            << 3000 << false << QStringLiteral("Any numbers?") << first + QStringLiteral(" Any numbers?");
        // The window for joining is 8 s with its end excluded: after 7999 ms the turn is glued on
        // with a blank, after 8000 ms it stands alone.
        QTest::newRow("joined at 7.999 s") << 7999 << false << learn << first + QLatin1Char(' ') + learn;
        QTest::newRow("new question at 8.0 s") << 8000 << false << learn << learn;
        // Outside the window the ordinary rule holds again. The same three words that were joined
        // after 3 s are now too few, and without a mark they are dropped.
        QTest::newRow("short turn at 8.0 s is no question")
            << 8000 << false << QStringLiteral("and its outcome") << QString();
        // A turn of the user closes the question, so even within the window the next turn starts a
        // new one.
        QTest::newRow("new question after the user spoke") << 3000 << true << learn << learn;
    }
    void continuation() {
        QFETCH(int, gapMs);
        QFETCH(bool, userSpoke);
        QFETCH(QString, next);
        QFETCH(QString, answered);
        const QString first = QStringLiteral("Tell me about a project you led recently.");
        coach->turnEnded(Speaker::them, first);
        if (userSpoke)
            coach->turnEnded(Speaker::me, QStringLiteral("Sure, happy to."));
        clock->advance(gapMs);
        // Nothing waits for the first answer to end, so a continuation has to start its own answer
        // whether or not the first is still running.
        coach->turnEnded(Speaker::them, next);

        QStringList expected{QStringLiteral("turn end|") + first};
        if (!answered.isEmpty())
            expected << QStringLiteral("turn end|") + answered;
        QCOMPARE(answersStarted(), expected);
        // A dropped turn must leave the question so far untouched as well, or its words would turn
        // up in a later continuation.
        if (answered.isEmpty())
            QCOMPARE(seam().questionParts(), QStringList{first});
    }

    // What a turn within the continuation window carries over from the question so far: only
    // what can be part of one question. Long talk before a question is not glued onto it.
    void carriedOver_data() {
        QTest::addColumn<QStringList>("before"); // interviewer turns 2 s apart
        QTest::addColumn<QString>("answered");   // the next turn's question, 2 s later
        const QString next = QStringLiteral("How would you plan it?");
        const QString lead = QStringLiteral("We are moving our billing to a new platform.");
        // Makes n different words without a mark or a full stop, so that length alone decides:
        // talk(3) is "talk0 talk1 talk2".
        const auto talk = [](int n) {
            QStringList words;
            for (int i = 0; i < n; ++i)
                words << QStringLiteral("talk%1").arg(i);
            return words.join(QLatin1Char(' '));
        };
        QTest::newRow("a lead-in") << QStringList{lead} << lead + ' ' + next;
        // Thirty words is the most that is carried over. The next row has 31 and loses the whole
        // turn; it is not cut down to 30.
        QTest::newRow("a lead-in of 30 words") << QStringList{talk(30)} << talk(30) + ' ' + next;
        QTest::newRow("a turn of 31 words") << QStringList{talk(31)} << next;
        QTest::newRow("long talk") << QStringList{talk(90)} << next;
        // The turn is 49 words long, too many to carry as a whole, but its last sentence has nine
        // and is carried alone.
        QTest::newRow("long talk ending in a sentence")
            << QStringList{talk(40) + QStringLiteral(". ") + lead} << lead + ' ' + next;
        // With "So" the last sentence has 31 words, one too many, so not even that is carried.
        QTest::newRow("long talk ending in a long sentence")
            << QStringList{talk(40) + QStringLiteral(". So ") + talk(30)} << next;
        // The parts have 20 and 13 words, 33 together. Counting back from the newest, the second
        // part fits and the first no longer does, so only the second is carried.
        QTest::newRow("parts as far as 30 words")
            << QStringList{talk(20) + '?', QStringLiteral("And ") + talk(12)}
            << QStringLiteral("And ") + talk(12) + ' ' + next;
        // The long turn does not block the short one after it: what is carried is judged from the
        // end backwards.
        QTest::newRow("long talk, then a lead-in") << QStringList{talk(90), lead} << lead + ' ' + next;
    }
    void carriedOver() {
        QFETCH(QStringList, before);
        QFETCH(QString, answered);
        for (const QString& turn : before) {
            coach->turnEnded(Speaker::them, turn);
            // 2 s keeps each turn, and the question after the last one, inside the 8 s window.
            clock->advance(2000);
        }
        // Some of the earlier turns are questions by themselves and may have started an answer, so
        // that has to end first.
        QVERIFY(settled());
        // At a pause and at the turn's end alike.
        coach->considerQuestion(QStringLiteral("How would you plan it?"), Coach::triggerPause);
        // The carried words stand in front of the new question in the text that is answered, not
        // just in the history.
        QCOMPARE(answersStarted().last(), QStringLiteral("pause|") + answered);
        QVERIFY(settled());
        coach->turnEnded(Speaker::them, QStringLiteral("How would you plan it?"));
        // The turn ends with the question that the pause has already answered, so no line is added
        // and the last one still names the pause.
        QCOMPARE(answersStarted().last(), QStringLiteral("pause|") + answered);
        // Unlike the pause, the turn's end makes the text part of the question so far. Joined with
        // blanks, the parts give exactly the text that was answered.
        QCOMPARE(seam().questionParts().join(QLatin1Char(' ')), answered);
    }

    // A question-mark answer whose turn ends with a few more words is not answered again;
    // one that goes on with a question is.
    void questionMarkThenMore_data() {
        // "more" is glued straight onto the question, so it brings its own leading blank where one
        // is needed.
        QTest::addColumn<QString>("more");
        QTest::addColumn<bool>("answered");
        QTest::newRow("four words") << QStringLiteral(" In your last job.") << false;
        QTest::newRow("a mark alone") << QStringLiteral("?") << false;
        QTest::newRow("a question") << QStringLiteral(" And why?") << true;
        // There is no mark here; the added words are numerous enough to count as a question by
        // themselves.
        QTest::newRow("six words") << QStringLiteral(" and in the one before it too") << true;
    }
    void questionMarkThenMore() {
        QFETCH(QString, more);
        QFETCH(bool, answered);
        const QString question = QStringLiteral("What was your biggest win?");
        coach->heard(Speaker::them, question);
        // Takes the wait from Coach itself, so this test still fits if the length of the wait
        // changes.
        clock->advance(Coach::questionMarkSettleMs);
        QCOMPARE(answersStarted(), QStringList{QStringLiteral("question mark|") + question});
        // The clock is not moved after this, so the question-mark wait cannot run out again. A
        // second answer can only come from the turn's end.
        coach->heard(Speaker::them, question + more);
        coach->turnEnded(Speaker::them, question + more);
        QCOMPARE(answersStarted().size(), answered ? 2 : 1);
    }

    // Similarity is the number of shared words divided by the number of different words in both
    // texts. Two more words give 10/12, about 0.83, and are held back; three give 10/13, about
    // 0.77, and are answered, so the limit lies between them.
    void similarRepeat_data() {
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<bool>("answered");
        const QString base =
            QStringLiteral("alpha bravo charlie delta echo foxtrot golf hotel india juliet?");
        QTest::newRow("identical") << base << false;
        // Case and punctuation are ignored in the comparison. This text has no question mark, but
        // ten words would be enough to answer it.
        QTest::newRow("other case and punctuation")
            << QStringLiteral("Alpha, bravo, charlie, delta, echo, foxtrot, golf, hotel, india, juliet.")
            << false;
        QTest::newRow("2 more words (10/12)") << base + QStringLiteral(" kilo lima?") << false;
        QTest::newRow("3 more words (10/13)") << base + QStringLiteral(" kilo lima mike?") << true;
    }
    void similarRepeat() {
        QFETCH(QString, repeat);
        QFETCH(bool, answered);
        const QString base =
            QStringLiteral("alpha bravo charlie delta echo foxtrot golf hotel india juliet?");
        coach->turnEnded(Speaker::them, base);
        // Without this turn the repeat would come within the window and be joined to the first
        // question instead of being judged as a new one.
        coach->turnEnded(Speaker::me, QStringLiteral("Let me think about that."));
        clock->advance(2000);
        // Every trigger of the listening side is held back by it.
        coach->considerQuestion(repeat, Coach::triggerPause);
        // When the pause has answered the repeat, the turn's end brings the same text once more
        // and is itself held back. That makes two answers in all, not three.
        coach->turnEnded(Speaker::them, repeat);
        // The first answer, and at most one for the repeat.
        QCOMPARE(answersStarted().size(), answered ? 2 : 1);
    }

    // The question at the button has six words. Six more share just 6 of 12 words with it, far too
    // few for the rule in similarRepeat, so it is the remembered press that holds the turn back.
    // Its limit is six added words; seven are answered.
    void buttonThenTurnEnd_data() {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("answered");
        QTest::newRow("same question") << QString() << false;
        QTest::newRow("6 more words") << QStringLiteral(" at our company in Sydney today") << false;
        QTest::newRow("7 more words") << QStringLiteral(" at our company in Sydney this year") << true;
    }
    void buttonThenTurnEnd() {
        QFETCH(QString, extra);
        QFETCH(bool, answered);
        const QString partial = QStringLiteral("Why do you want this role");
        // No turn has ended yet, so the button has to work from the partial text.
        coach->heard(Speaker::them, partial);
        coach->answerNow();
        QCOMPARE(answersStarted(), QStringList{QStringLiteral("button|") + partial});
        // The press is remembered as normalized words, which lets the final text match in spite of
        // other case or punctuation.
        QCOMPARE(seam().pressed(), normalizedWords(partial));

        coach->turnEnded(Speaker::them, partial + extra);
        QCOMPARE(answersStarted().size(), answered ? 2 : 1);
        // The press is used up by the first question that ends.
        QCOMPARE(seam().pressed(), std::nullopt);

        // The next qualifying question is judged on its own.
        coach->turnEnded(Speaker::me, QStringLiteral("I like the product."));
        // The user's turn before it rules out a continuation, and with the press used up nothing
        // holds this question back. It adds one answer in either row.
        coach->turnEnded(Speaker::them, QStringLiteral("What makes you a good fit for the team?"));
        QCOMPARE(answersStarted().size(), answered ? 3 : 2);
    }

    // Walks the button through its cases in one run; each step builds on the question and the
    // answer count left by the one before.
    void answerNowCases() {
        // Nothing said: nothing to answer.
        coach->answerNow();
        QVERIFY(answersStarted().isEmpty());

        // No partial text: the question so far.
        const QString question = QStringLiteral("Tell me about a project you led recently.");
        coach->turnEnded(Speaker::them, question);
        coach->answerNow();
        QCOMPARE(answersStarted().size(), 1); // the same question again: nothing
        QVERIFY(settled());

        // A partial continuing it within the window joins it; no length rule for the button.
        clock->advance(2000);
        // The blanks around the partial are trimmed and a single one joins it to the question. Two
        // words without a mark would be dropped at a turn's end, but the button takes them.
        coach->heard(Speaker::them, QStringLiteral("  and why  "));
        coach->answerNow();
        QCOMPARE(answersStarted().last(), QStringLiteral("button|") + question + QStringLiteral(" and why"));
        QVERIFY(settled());

        // Pressing again for the question answered retries only a failed answer.
        coach->answerNow();
        // One answer from the turn's end and one from the button; the last press added none,
        // because that answer succeeded.
        QCOMPARE(answersStarted().size(), 2);
        // The 503 is used up by the rewrite below, so the retry after it gets the ordinary reply
        // again.
        service().enqueue(
            "POST", "/api/answer",
            FakeReply::json(503, QJsonObject{{QStringLiteral("error"), QStringLiteral("Busy.")}}));
        coach->rewrite();
        QVERIFY(settled());
        QCOMPARE(coach->suggestion()->error, QStringLiteral("Busy."));
        coach->answerNow();
        // Turn end, button, rewrite and button: the rewrite is logged as an answer too, and the
        // failed one may be retried by a press.
        QCOMPARE(answersStarted().size(), 4);
        QVERIFY(answersStarted().last().startsWith(QStringLiteral("button|")));
    }

    // Checks which turns are kept, the limit of 40, and that what is sent matches what is kept.
    void history() {
        // The user's identical final text arrives twice: one turn.
        coach->turnEnded(Speaker::me, QStringLiteral("I think so."));
        coach->turnEnded(Speaker::me, QStringLiteral("I think so."));
        QCOMPARE(seam().history().size(), 1);
        // An empty final text of the interviewers is no turn.
        coach->turnEnded(Speaker::them, QString());
        coach->turnEnded(Speaker::them, QStringLiteral(" \n"));
        // A text of nothing but white space is treated like an empty one.
        QCOMPARE(seam().history().size(), 1);

        // Even numbers are interviewer turns, odd ones the user's. Two words without a mark are no
        // question, so the loop starts no answer.
        for (int i = 0; i < 40; ++i)
            coach->turnEnded(i % 2 ? Speaker::me : Speaker::them, QStringLiteral("turn %1").arg(i));
        QCOMPARE(seam().history().size(), 40);
        QCOMPARE(seam().history().first().text, QStringLiteral("turn 0"));

        coach->turnEnded(Speaker::me, QStringLiteral("That is the whole story, really."));
        coach->turnEnded(Speaker::them, QStringLiteral("What would you do differently next time?"));
        QVERIFY(settled());
        // Two more turns push out "turn 0" and "turn 1", so the history sent begins with "turn 2",
        // which is an interviewer turn because 2 is even.
        const QStringList sent = turnTexts(lastAnswerBody().value(QStringLiteral("history")).toArray());
        QCOMPARE(sent.size(), 40);
        QCOMPARE(sent.first(), QStringLiteral("Panel:turn 2"));
        // The question being answered is already part of the history sent with it, as its last
        // turn.
        QCOMPARE(sent.last(), QStringLiteral("Panel:What would you do differently next time?"));
        QVERIFY(!sent.contains(QStringLiteral("Panel:")));
    }

    // ---- answers ----

    void streamsAndLogs() {
        // The spies are set up before the question, so that the change made at the start of the
        // answer is counted too.
        QSignalSpy changes(coach.get(), &Coach::suggestionChanged);
        QSignalSpy logged(coach.get(), &Coach::answerLogged);
        auto reply = scriptAnswer();
        const QString question = QStringLiteral("Why do you want to work here?");
        coach->turnEnded(Speaker::them, question);
        // The suggestion is there as soon as turnEnded returns, before the request has reached the
        // service.
        QCOMPARE(coach->suggestion()->question, question);
        QVERIFY(coach->suggestion()->isStreaming);
        QVERIFY(coach->suggestion()->text.isEmpty());
        QCOMPARE(coach->providerName(), Coach::serviceProviderName);
        QVERIFY(reply->waitForRequest());

        clock->advance(900);
        reply->send("Because ");
        // The first words must have arrived before the clock moves on. Otherwise they would be
        // timed at 1400 ms instead of 900.
        QTRY_COMPARE(coach->suggestion()->text, QStringLiteral("Because "));
        clock->advance(500);
        reply->send("of the team.");
        reply->finish();
        QVERIFY(settled());

        const Coach::Suggestion done = *coach->suggestion();
        QCOMPARE(done.text, QStringLiteral("Because of the team."));
        QVERIFY(!done.isStreaming);
        QCOMPARE(seam().answerLog().size(), 1);
        const SavedSession::Answer entry = seam().answerLog().first();
        QCOMPARE(entry.question, question);
        QCOMPARE(entry.text, done.text);
        // The entry carries the time the answer was started, not when it ended: 900 + 500 = 1400
        // ms before now.
        QCOMPARE(entry.at, clock->now().addMSecs(-1400));
        QCOMPARE(entry.askedAt, entry.at);
        QCOMPARE(entry.trigger, Coach::triggerTurnEnd);
        QCOMPARE(entry.firstWordMs, 900);
        // The clock did not move between the interviewer's last words and the start of the answer,
        // so both waits are the same. waitMs has rows where they differ.
        QCOMPARE(entry.waitMs, 900);
        QVERIFY(logHas(QStringLiteral("coach: first words after 900 ms (Kestrova account)")));
        QVERIFY(logHas(QStringLiteral("coach: done after 1400 ms")));
        // The start, the first words and the end each bring a change. The exact number depends on
        // how the words arrive, so just the least is checked.
        QVERIFY(changes.size() >= 3);
        QCOMPARE(logged.size(), 1);
    }

    // A new question takes over from a running answer. The old words stay on show, marked as being
    // replaced, until the first words of the new answer arrive.
    void secondQuestionWhileStreaming() {
        // The streams are used in the order queued, so the first question gets the first one.
        auto first = scriptAnswer();
        auto second = scriptAnswer();
        coach->turnEnded(Speaker::them, QStringLiteral("Tell me about your last role, please."));
        QVERIFY(first->waitForRequest());
        first->send("I ");
        first->send("built ");
        QTRY_COMPARE(coach->suggestion()->text, QStringLiteral("I built "));

        // Makes the next question a new one instead of a continuation of the running one.
        coach->turnEnded(Speaker::me, QStringLiteral("Sure."));
        const QString next = QStringLiteral("What are your salary expectations?");
        coach->turnEnded(Speaker::them, next);
        Coach::Suggestion replacing = *coach->suggestion();
        QCOMPARE(replacing.question, next);
        QCOMPARE(replacing.text, QStringLiteral("I built "));
        QVERIFY(replacing.replacing);
        QVERIFY(replacing.isStreaming);
        // The words on show belong to the previous question, so no line may be highlighted for
        // reading.
        QCOMPARE(coach->highlightedLine(), std::nullopt);
        // The old request is really given up: the service sees its connection close, not just its
        // words ignored.
        QVERIFY(first->waitForClientClose());

        QVERIFY(second->waitForRequest());
        second->send("Around ");
        QTRY_COMPARE(coach->suggestion()->text, QStringLiteral("Around "));
        QVERIFY(!coach->suggestion()->replacing);
        second->send("market rate.");
        second->finish();
        QVERIFY(settled());

        // The answer that was cut short is neither logged as an answer nor reported as an error.
        QCOMPARE(seam().answerLog().size(), 1);
        QCOMPARE(seam().answerLog().first().question, next);
        QCOMPARE(seam().answerLog().first().text, QStringLiteral("Around market rate."));
        QVERIFY(!logHas(QStringLiteral("coach error")));
    }

    // The first answer has no words yet, so there is nothing to keep on show and the new
    // suggestion starts empty instead of being marked as replacing.
    void secondQuestionBeforeFirstWord() {
        auto first = scriptAnswer();
        seam().answer(QStringLiteral("First question?"), std::nullopt, Coach::triggerButton);
        QVERIFY(first->waitForRequest());
        seam().answer(QStringLiteral("Another thing entirely?"), std::nullopt, Coach::triggerButton);
        QVERIFY(coach->suggestion()->text.isEmpty());
        QVERIFY(!coach->suggestion()->replacing);
        QVERIFY(settled());
    }

    // The status is 200 in both rows, so it is the lack of words alone that makes the answer a
    // failure. White space does not count as words.
    void emptyReplyAfterAnswer_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("blanks only") << QByteArray(" \n \n");
    }

    void emptyReplyAfterAnswer() {
        QFETCH(QByteArray, body);
        QVERIFY(answered(QStringLiteral("First question?"), QStringLiteral("First answer."),
                         Coach::triggerButton));
        // The service ends the next answer without a word.
        service().enqueue("POST", "/api/answer", FakeReply::raw(200, body));
        seam().answer(QStringLiteral("Quite another matter?"), std::nullopt, Coach::triggerButton);
        // Until the reply ends, the first answer is still on show; this is the state that must not
        // last.
        QVERIFY(coach->suggestion()->replacing);
        QVERIFY(settled());

        // A failure the user sees, not a placeholder that waits for ever.
        const Coach::Suggestion shown = *coach->suggestion();
        QCOMPARE(shown.question, QStringLiteral("Quite another matter?"));
        QVERIFY(shown.text.isEmpty());
        QVERIFY(!shown.replacing);
        QVERIFY(!shown.isStreaming);
        QCOMPARE(shown.error, Coach::noAnswerError);
        // Just the first answer is in the log; one without words is not added.
        QCOMPARE(seam().answerLog().size(), 1);
        QCOMPARE(seam().answerLog().first().question, QStringLiteral("First question?"));
    }

    void streamError() {
        QVERIFY(answered(QStringLiteral("First question?"), QStringLiteral("First answer."),
                         Coach::triggerButton));
        // The text before the marker is thrown away and the text after it, trimmed, becomes the
        // error. The reply itself has status 200, so the failure is found in the body.
        nextAnswer = QStringLiteral("Let me [[error]] The model is busy. ");
        seam().answer(QStringLiteral("Second question?"), std::nullopt, Coach::triggerButton);
        QVERIFY(settled());
        const Coach::Suggestion failed = *coach->suggestion();
        QCOMPARE(failed.error, QStringLiteral("The model is busy."));
        QVERIFY(failed.text.isEmpty());
        QVERIFY(!failed.replacing);
        QVERIFY(!failed.isStreaming);
        QCOMPARE(seam().answerLog().size(), 1);
        QVERIFY(logHas(QStringLiteral("coach error: The model is busy.")));

        // A new question after a failure starts empty.
        auto reply = scriptAnswer();
        // The stream behind this answer is never played; the suggestion is checked before any
        // words could arrive.
        seam().answer(QStringLiteral("Third question?"), std::nullopt, Coach::triggerButton);
        QVERIFY(coach->suggestion()->text.isEmpty());
        QVERIFY(!coach->suggestion()->replacing);
    }

    // The expected wait is the time since the interviewer was last heard plus the 1200 ms until
    // the first word: 5000 + 1200 = 6200.
    void waitMs_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("sinceHeardMs");
        QTest::addColumn<int>("waitMs"); // -1: absent

        QTest::newRow("turn end at 5 s") << Coach::triggerTurnEnd << 5000 << 6200;
        // The 30 s limit is tested on the silence before the answer starts, not on the sum. 29999
        // ms still counts and gives 31199, while 30000 ms gives no wait at all.
        QTest::newRow("turn end at 29.999 s") << Coach::triggerTurnEnd << 29999 << 31199;
        QTest::newRow("turn end at 30 s") << Coach::triggerTurnEnd << 30000 << -1;
        QTest::newRow("turn end at 31 s") << Coach::triggerTurnEnd << 31000 << -1;
        QTest::newRow("button at 5 s") << Coach::triggerButton << 5000 << 6200;
        QTest::newRow("question mark at 0.3 s") << Coach::triggerQuestionMark << 300 << 1500;
        QTest::newRow("pause at 5 s") << Coach::triggerPause << 5000 << 6200;
        // Rewrite, different and mock get no wait even after the same 5 s, because they do not
        // respond to something just heard.
        QTest::newRow("rewrite at 5 s") << Coach::triggerRewrite << 5000 << -1;
        QTest::newRow("different at 5 s") << Coach::triggerDifferent << 5000 << -1;
        QTest::newRow("mock at 5 s") << Coach::triggerMock << 5000 << -1;
    }
    void waitMs() {
        QFETCH(QString, trigger);
        QFETCH(int, sinceHeardMs);
        QFETCH(int, waitMs);
        // Sets the time of the last interviewer speech. The text has no mark, so it starts no
        // answer of its own while the clock advances.
        coach->heard(Speaker::them, QStringLiteral("So tell me"));
        clock->advance(sinceHeardMs);
        auto reply = scriptAnswer();
        seam().answer(QStringLiteral("Tell me about yourself."), std::nullopt, trigger);
        QVERIFY(reply->waitForRequest());
        // Advanced only after the request has arrived, so the 1200 ms lie between the start of the
        // answer and its first word.
        clock->advance(1200);
        reply->send("Hello.");
        reply->finish();
        QVERIFY(settled());
        QCOMPARE(seam().answerLog().size(), 1);
        const SavedSession::Answer entry = seam().answerLog().first();
        QCOMPARE(entry.trigger, trigger);
        // Counted from the start of the answer, so it is 1200 in each row, however long the
        // silence before it was.
        QCOMPARE(entry.firstWordMs, 1200);
        QCOMPARE(entry.waitMs, waitMs < 0 ? std::nullopt : std::optional<qint64>(waitMs));
    }

    void rewriteKeepsAskTime() {
        const QString question = QStringLiteral("Why should we hire you?");
        QVERIFY(answered(question, QStringLiteral("Because I ship."), Coach::triggerTurnEnd));
        // The clock stands still while an answer runs, so now is still the time the question was
        // asked.
        const QDateTime asked = clock->now();
        clock->advance(4000);
        nextAnswer = QStringLiteral("Because I care.");
        coach->rewrite();
        QVERIFY(settled());
        clock->advance(4000);
        QVERIFY(answered(QStringLiteral("Where do you see yourself in five years?"), QStringLiteral("Here."),
                         Coach::triggerTurnEnd));

        const QList<SavedSession::Answer> log = seam().answerLog();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.at(1).trigger, Coach::triggerRewrite);
        // A rewrite keeps the time of the original question in askedAt, while "at" moves to its
        // own start 4 s later. The new question, after 8 s, gets a time of its own.
        QCOMPARE(log.at(1).askedAt, asked);
        QCOMPARE(log.at(1).at, asked.addSecs(4));
        QCOMPARE(log.at(2).askedAt, asked.addSecs(8));
    }

    void differentExample() {
        // An answer of an earlier session is never sent as used.
        QVERIFY(answered(QStringLiteral("Old question from last week?"), QStringLiteral("Old answer."),
                         Coach::triggerTurnEnd));
        // Puts the old answer clearly before the start of the session set on the next line; that
        // time is what keeps it out of "used".
        clock->advance(1000);
        coach->setSessionStarted(clock->now());

        const QString q1 = QStringLiteral("What is your biggest achievement?");
        const QString q2 = QStringLiteral("Describe a conflict with a colleague.");
        QVERIFY(answered(q1, QStringLiteral("Answer one."), Coach::triggerTurnEnd));
        QVERIFY(answered(q2, QStringLiteral("Answer two."), Coach::triggerTurnEnd));
        // Kept for the last check: neither the rewrite nor the different example may move it.
        const QDateTime askedQ2 = seam().questionAskedAt();
        clock->advance(3000);
        // A rewrite that happens to give the same text.
        nextAnswer = QStringLiteral("Answer two.");
        coach->rewrite();
        QVERIFY(settled());
        // A rewrite leaves out the earlier answers to the same question.
        QCOMPARE(usedPairs(lastAnswerBody().value(QStringLiteral("used")).toArray()),
                 QStringList{q1 + QStringLiteral(" => Answer one.")});

        nextAnswer = QStringLiteral("Answer three.");
        // Unlike a rewrite, this also sends the earlier answers to the same question, so that they
        // can be avoided. q2 was answered twice with the same text, and the pair is sent once.
        coach->differentExample();
        QVERIFY(settled());
        const QJsonObject body = lastAnswerBody();
        QCOMPARE(body.value(QStringLiteral("question")).toString(), q2);
        QCOMPARE(
            usedPairs(body.value(QStringLiteral("used")).toArray()),
            (QStringList{q1 + QStringLiteral(" => Answer one."), q2 + QStringLiteral(" => Answer two.")}));
        QCOMPARE(body.value(QStringLiteral("different")), QJsonValue(true));
        QCOMPARE(body.value(QStringLiteral("followUp")), QJsonValue(false));
        QCOMPARE(seam().answerLog().last().trigger, Coach::triggerDifferent);
        QCOMPARE(seam().answerLog().last().askedAt, askedQ2);
    }

    // A mock question is answered without any speech. Its follow-up flag must last through a
    // request for another example and must not leak into the next mock question.
    void differentExampleOfFollowUp() {
        const QString followUp = QStringLiteral("And what did the team think of it?");
        nextAnswer = QStringLiteral("They liked it.");
        coach->answerMockQuestion(followUp, true);
        QVERIFY(settled());
        QCOMPARE(lastAnswerBody().value(QStringLiteral("followUp")), QJsonValue(true));
        QCOMPARE(seam().answerLog().last().trigger, Coach::triggerMock);
        // The mock question becomes the question so far, which is what differentExample asks
        // again.
        QCOMPARE(seam().questionParts(), QStringList{followUp});

        nextAnswer = QStringLiteral("They were sceptical at first.");
        coach->differentExample();
        QVERIFY(settled());
        QJsonObject body = lastAnswerBody();
        QCOMPARE(body.value(QStringLiteral("different")), QJsonValue(true));
        QCOMPARE(body.value(QStringLiteral("followUp")), QJsonValue(true));
        QCOMPARE(usedPairs(body.value(QStringLiteral("used")).toArray()),
                 QStringList{followUp + QStringLiteral(" => They liked it.")});

        coach->answerMockQuestion(QStringLiteral("Next question: why this company?"), false);
        QVERIFY(settled());
        body = lastAnswerBody();
        QCOMPARE(body.value(QStringLiteral("followUp")), QJsonValue(false));
        QCOMPARE(body.value(QStringLiteral("different")), QJsonValue(false));
        // Mock questions enter the history as interviewer turns. The different example in between
        // adds no turn, so there are two and not three.
        QCOMPARE(turnTexts(body.value(QStringLiteral("history")).toArray()),
                 (QStringList{QStringLiteral("Panel:") + followUp,
                              QStringLiteral("Panel:Next question: why this company?")}));
    }

    void nothingToVaryOrRewrite() {
        // With no question answered yet, both calls must do nothing.
        coach->rewrite();
        coach->differentExample();
        QVERIFY(answersStarted().isEmpty());
        auto reply = scriptAnswer();
        seam().answer(QStringLiteral("Why?"), std::nullopt, Coach::triggerButton);
        // No text yet: nothing to vary.
        coach->differentExample();
        // The one line is the answer started above; the request for another example added none.
        QCOMPARE(answersStarted().size(), 1);
    }

    void resetDuringStream() {
        auto reply = scriptAnswer();
        coach->turnEnded(Speaker::them, QStringLiteral("What is your greatest weakness?"));
        QVERIFY(reply->waitForRequest());
        reply->send("Honestly, ");
        QTRY_COMPARE(coach->suggestion()->text, QStringLiteral("Honestly, "));
        // Set up after the first words have arrived, so it counts just what the reset and anything
        // after it cause.
        QSignalSpy changes(coach.get(), &Coach::suggestionChanged);
        coach->reset();
        QCOMPARE(coach->suggestion(), std::nullopt);
        QCOMPARE(seam().generatedFor(), std::nullopt);
        QVERIFY(!seam().isGenerating());
        QVERIFY(reply->waitForClientClose());
        // Words sent after the close must not bring the suggestion back.
        reply->send("more words ");
        reply->finish();
        // Nothing should happen here, so there is no condition to wait for. The pause gives late
        // words a chance to do harm before the checks.
        QTest::qWait(50);
        // The single change is the reset itself.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(coach->suggestion(), std::nullopt);
        QVERIFY(seam().answerLog().isEmpty());
        QVERIFY(!logHas(QStringLiteral("coach error")));
        QVERIFY(!logHas(QStringLiteral("coach: done")));
        // The same question may be answered again.
        coach->turnEnded(Speaker::them, QStringLiteral("What is your greatest weakness?"));
        // Without the reset the second, identical question would be held back as a repeat.
        QCOMPARE(answersStarted().size(), 2);
    }

    void signedOut() {
        Account::shared().signOut();
        // Signing out may take a few turns of the event loop, so the test waits for it before
        // asking.
        QTRY_VERIFY(!Account::shared().isSignedIn());
        // Drops what was logged so far, so that the list compared at the end holds just the lines
        // of this question.
        logs->clear();
        qunsetenv(logTextsVariable); // as for a user: the log tells only the question's length
        const QString question = QStringLiteral("Why do you want this job?");
        coach->turnEnded(Speaker::them, question);
        const Coach::Suggestion shown = *coach->suggestion();
        QCOMPARE(shown.question, question);
        // The error is shown as soon as turnEnded returns; no request has to fail first.
        QCOMPARE(shown.error, AccountError::notSignedIn().description());
        QVERIFY(!shown.isStreaming);
        QVERIFY(!seam().isGenerating());
        QVERIFY(coach->providerName().isEmpty());
        // Leaves time for a request sent by mistake to reach the service before they are counted.
        QTest::qWait(50);
        QCOMPARE(service().count("POST", "/api/answer"), 0);
        const QStringList coachLines = logs->startingWith(QStringLiteral("coach"));
        // With the variable unset the line gives the length, 25, in place of the text. It is also
        // the only coach line, so the failure adds no error line.
        QCOMPARE(coachLines,
                 QStringList{QStringLiteral("[Kestrova] coach: answering (turn end) [25 characters]")});
    }

    // ---- the session clear ----

    void clearForgetsThePreviousSession() {
        // Builds up something of each kind that clear has to forget: a remembered press, a
        // question, turns of both sides and a partial left hanging.
        const QString question = QStringLiteral("Why do you want this role");
        coach->heard(Speaker::them, question);
        coach->answerNow();
        QVERIFY(settled());
        coach->turnEnded(Speaker::me, QStringLiteral("Yes."));
        coach->heard(Speaker::them, QStringLiteral("So the first thing"));

        coach->clear();
        QCOMPARE(coach->suggestion(), std::nullopt);
        QVERIFY(seam().history().isEmpty());
        QVERIFY(seam().questionParts().isEmpty());
        QCOMPARE(seam().pressed(), std::nullopt);
        QVERIFY(seam().panelPartial().isEmpty());
        QVERIFY(seam().lastMeTurn().isEmpty());
        // distantPast stands for "not yet", so no later turn can fall into a window left over from
        // the old session.
        QCOMPARE(seam().lastPanelTurn(), Coach::distantPast());
        QCOMPARE(seam().lastPanelHeard(), Coach::distantPast());
        // The answers given so far outlive the clear; a log emptied here would lose the first
        // answer.
        QCOMPARE(seam().answerLog().size(), 1);

        // Nothing of the previous session is left for the button.
        coach->answerNow();
        QCOMPARE(answersStarted().size(), 1);
        // The user's "Yes." of the new session is a turn of its own.
        coach->turnEnded(Speaker::me, QStringLiteral("Yes."));
        QCOMPARE(seam().history().size(), 1);
        // The first question of the new session is answered though the button sent it before.
        clock->advance(1000);
        // Three added words lie within the limit of six, so a press left over from the old session
        // would have held this question back.
        coach->turnEnded(Speaker::them, question + QStringLiteral(" at our company?"));
        QCOMPARE(answersStarted().size(), 2);
        QVERIFY(settled());
    }

    // ---- read-along ----

    void readAlong_data() {
        // The part before the first colon says whether the text is a partial or ends the turn;
        // both lists of a row have the same length.
        QTest::addColumn<QStringList>("steps"); // "heard:<text>" or "turn:<text>"
        QTest::addColumn<QList<int>>("lines");  // currentLine after each step

        QTest::newRow("no speech") << QStringList{} << QList<int>{};
        // Lines count from 0. Four of the six words leave the line where it is, and five move it
        // on before the turn has ended. A leading "um" does no harm. After the last line the
        // number is 3, one past the end.
        QTest::newRow("reading line by line")
            << QStringList{QStringLiteral("heard:first line has several"),
                           QStringLiteral("heard:first line has several words"),
                           QStringLiteral("turn:first line has several words here"),
                           QStringLiteral("heard:um second line follows with more"),
                           QStringLiteral("turn:second line follows with more words"),
                           QStringLiteral("turn:third line ends the answer")}
            << QList<int>{0, 1, 1, 2, 2, 3};
        // Reading the first line again does not move the position back: it stays at 2.
        QTest::newRow("reading an earlier line again")
            << QStringList{QStringLiteral("turn:first line has several words here"),
                           QStringLiteral("turn:second line follows with more words"),
                           QStringLiteral("turn:first line has several words here again")}
            << QList<int>{1, 2, 2};
    }
    void readAlong() {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, lines);
        QVERIFY(answered(QStringLiteral("Tell me about it."),
                         QStringLiteral("First line has several words here.\n"
                                        "Second line follows with more words.\n"
                                        "Third line ends the answer."),
                         Coach::triggerButton));
        QCOMPARE(coach->currentLine(), 0);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString step = steps.at(i);
            // Takes everything after the first colon, so a text may contain colons itself.
            const QString text = step.section(QLatin1Char(':'), 1);
            if (step.startsWith(QStringLiteral("heard:")))
                coach->heard(Speaker::me, text);
            else
                coach->turnEnded(Speaker::me, text);
            QCOMPARE(coach->currentLine(), lines.at(i));
            // Highlight and position must agree at each step, also when the position is one past
            // the last line.
            QCOMPARE(coach->highlightedLine(), std::optional<int>(lines.at(i)));
        }
    }

    // Speech heard before the new words arrive belongs to the old answer and must not move the
    // position in the new one.
    void readAlongRestartsForEveryAnswer() {
        QVERIFY(answered(QStringLiteral("First?"), QStringLiteral("One two three.\nFour five six."),
                         Coach::triggerButton));
        coach->turnEnded(Speaker::me, QStringLiteral("one two three"));
        QCOMPARE(coach->currentLine(), 1);

        // While the replacement has no words, the user is reading the old answer.
        auto reply = scriptAnswer();
        seam().answer(QStringLiteral("Second?"), std::nullopt, Coach::triggerButton);
        // The position goes back to 0 when the new answer starts, not when its first words arrive.
        QCOMPARE(coach->currentLine(), 0);
        QVERIFY(reply->waitForRequest());
        coach->heard(Speaker::me, QStringLiteral("one two three"));
        QCOMPARE(coach->currentLine(), 0);
        reply->send("Four five six.\nOne two three.");
        reply->finish();
        QVERIFY(settled());
        // "one two three" is also a line of the new answer, but it was spoken too early to count.
        QCOMPARE(coach->currentLine(), 0);
        coach->heard(Speaker::me, QStringLiteral("four five"));
        // Two of the three words of a line are enough to move on.
        QCOMPARE(coach->currentLine(), 1);
    }

    // An answer in points is not read out line by line, so no line is highlighted. The position is
    // still followed underneath.
    void noHighlightForPoints() {
        SessionSetup setup;
        setup.structure = SessionSetup::Structure::points;
        coach->setSetup(setup);
        QVERIFY(answered(QStringLiteral("Tell me about it."),
                         QStringLiteral("Situation:\n- We shipped late.\n- Customers waited."),
                         Coach::triggerButton));
        QCOMPARE(
            lastAnswerBody().value(QStringLiteral("setup")).toObject().value(QStringLiteral("structure")),
            QJsonValue(QStringLiteral("points")));
        coach->turnEnded(Speaker::me, QStringLiteral("situation we shipped late"));
        // One turn covers the heading and the first point, so the position moves on by two lines
        // at once.
        QCOMPARE(coach->currentLine(), 2);
        QCOMPARE(coach->highlightedLine(), std::nullopt);

        setup.structure = SessionSetup::Structure::conversational;
        coach->setSetup(setup);
        // The highlight returns with the setup alone, at the position reached in the meantime; no
        // new answer is needed.
        QCOMPARE(coach->highlightedLine(), 2);
    }

    void setupChangesOnlyOnChange() {
        QSignalSpy spy(coach.get(), &Coach::setupChanged);
        SessionSetup setup;
        coach->setSetup(setup);
        // A default setup equals the one the Coach starts with, so setting it is no change.
        QCOMPARE(spy.size(), 0);
        setup.length = SessionSetup::Length::long_;
        coach->setSetup(setup);
        coach->setSetup(setup);
        QCOMPARE(spy.size(), 1);
    }

    // ---- rating ----

    void rateAndWithdraw() {
        SessionSetup setup;
        // Given in capitals and braces on purpose: the request must carry it in small letters
        // without braces.
        setup.roleId = QUuid(QStringLiteral("{6F1C2B9E-4D5A-4E8B-9C3D-2A1B0C9D8E7F}"));
        coach->setSetup(setup);
        QVERIFY(answered(QStringLiteral("Why us?"), QStringLiteral("Because of the mission."),
                         Coach::triggerButton));
        // Brought into the form used in the request body, in the path of the deletion and as the
        // key of the fake ratings.
        const QString id = seam().feedbackId().toString(QUuid::WithoutBraces).toLower();

        coach->rate(1, QString());
        QCOMPARE(coach->rating(), 1);
        QVERIFY(service().waitForCount("POST", "/api/answer-feedback", 1));
        const QJsonObject body = service().last("POST", "/api/answer-feedback")->json();
        QCOMPARE(body.value(QStringLiteral("id")).toString(), id);
        QCOMPARE(body.value(QStringLiteral("question")).toString(), QStringLiteral("Why us?"));
        QCOMPARE(body.value(QStringLiteral("answer")).toString(), QStringLiteral("Because of the mission."));
        QCOMPARE(body.value(QStringLiteral("rating")), QJsonValue(1));
        // An empty reason is sent as an empty string. A missing key would read as undefined and
        // fail here.
        QCOMPARE(body.value(QStringLiteral("reason")), QJsonValue(QString()));
        QCOMPARE(body.value(QStringLiteral("roleId")).toString(),
                 QStringLiteral("6f1c2b9e-4d5a-4e8b-9c3d-2a1b0c9d8e7f"));
        // Waits until the rating is stored, so that the count of 0 further down shows a removal
        // and not a rating that never arrived.
        QTRY_VERIFY(ratings->rating(kEmail, id).has_value());

        // Good again withdraws it.
        coach->rate(1, QString());
        QCOMPARE(coach->rating(), std::nullopt);
        QVERIFY(service().waitForRequest("DELETE", QStringLiteral("/api/answer-feedback/") + id));
        QTRY_COMPARE(ratings->count(kEmail), 0);

        // Not right with a reason, then without one: posted again under the same id.
        coach->rate(-1, QStringLiteral("Too long"));
        coach->rate(-1, QString());
        // The same rating with another reason replaces the first one; it is not taken as a
        // withdrawal.
        QCOMPARE(coach->rating(), -1);
        QVERIFY(coach->ratingReason().isEmpty());
        // One post for the good rating and two for the bad ones; the withdrawal is a DELETE and
        // does not count here.
        QVERIFY(service().waitForCount("POST", "/api/answer-feedback", 3));
        QTRY_COMPARE(ratings->rating(kEmail, id).value_or(QJsonObject()).value(QStringLiteral("reason")),
                     QJsonValue(QString()));
        // Both bad ratings went out under one id, so the service holds a single entry.
        QCOMPARE(ratings->count(kEmail), 1);
        QVERIFY(!logHas(QStringLiteral("feedback failed")));
    }

    void withdrawalWaitsForItsPost() {
        QVERIFY(answered(QStringLiteral("Why us?"), QStringLiteral("Because."), Coach::triggerButton));
        QStringList events;
        // Declared after events and so destroyed before it, which ends both connections while the
        // list they write to still exists.
        QObject listening;
        connect(&service(), &FakeService::requestReceived, &listening, [&events](const FakeRequest& request) {
            events << QStringLiteral("received ") + QString::fromLatin1(request.method);
        });
        connect(&service(), &FakeService::replied, &listening, [&events](const FakeRequest& request, int) {
            events << QStringLiteral("replied ") + QString::fromLatin1(request.method);
        });
        // The delay gives the withdrawal 400 ms in which it could overtake the post. Arriving
        // first, it would find nothing to delete and the rating would stay.
        service().enqueue("POST", "/api/answer-feedback",
                          FakeReply::json(200, QJsonObject{{QStringLiteral("ok"), true}}).delayed(400));
        coach->rate(1, QString());
        coach->rate(1, QString());
        // The rating disappears for the user at once, though the deletion is still waiting.
        QCOMPARE(coach->rating(), std::nullopt);
        QVERIFY(service().waitForRequest("DELETE", "/api/answer-feedback/*", 3000));
        QTRY_COMPARE(events.size(), 4);
        // The deletion must arrive after the post has been replied to, not just after it was
        // received.
        QCOMPARE(events, (QStringList{QStringLiteral("received POST"), QStringLiteral("replied POST"),
                                      QStringLiteral("received DELETE"), QStringLiteral("replied DELETE")}));
    }

    // A rating taken back just before Stop: its withdrawal waits for the post and goes out
    // after the stop has cleared the running session, still naming the session.
    void withdrawalAfterTheStopNamesTheSession() {
        // The session id has to be set before the rating, since it is the one that both requests
        // must carry.
        const QUuid session = QUuid::createUuid();
        Account::shared().setCurrentSessionId(session);
        QVERIFY(answered(QStringLiteral("Why us?"), QStringLiteral("Because."), Coach::triggerButton));
        service().enqueue("POST", "/api/answer-feedback",
                          FakeReply::json(200, QJsonObject{{QStringLiteral("ok"), true}}).delayed(300));
        coach->rate(1, QString());
        coach->rate(1, QString());
        // The post is held for 300 ms, so the deletion has not gone out yet when the session ends.
        // It needs the id from the time of the rating, not the current one.
        Account::shared().setCurrentSessionId(std::nullopt);
        QVERIFY(service().waitForRequest("DELETE", "/api/answer-feedback/*", 3000));
        const QByteArray expected = session.toString(QUuid::WithoutBraces).toLower().toUtf8();
        QCOMPARE(service().last("POST", "/api/answer-feedback")->header("X-Session-Id"), expected);
        QCOMPARE(service().last("DELETE", "/api/answer-feedback/*")->header("X-Session-Id"), expected);
    }

    void failedPost() {
        QVERIFY(answered(QStringLiteral("Why us?"), QStringLiteral("Because."), Coach::triggerButton));
        service().enqueue(
            "POST", "/api/answer-feedback",
            FakeReply::json(500, QJsonObject{{QStringLiteral("error"), QStringLiteral("Nope.")}}));
        coach->rate(-1, QStringLiteral("Wrong facts"));
        // The rating is shown at once and taken back only when the post has failed.
        QCOMPARE(coach->rating(), -1);
        QTRY_COMPARE(coach->rating(), std::nullopt);
        QVERIFY(coach->ratingReason().isEmpty());
        QVERIFY(logHas(QStringLiteral("feedback failed: Nope.")));
    }

    // In the first row the two ratings have different feedback ids. In the second they share one,
    // so the id alone cannot tell which rating the failure belongs to.
    void failedPostLeavesNewerRatingAlone_data() {
        QTest::addColumn<bool>("newAnswer");
        QTest::newRow("a newer answer is rated") << true;
        QTest::newRow("the same answer is rated with another reason") << false;
    }
    void failedPostLeavesNewerRatingAlone() {
        QFETCH(bool, newAnswer);
        QVERIFY(answered(QStringLiteral("Why us?"), QStringLiteral("Because."), Coach::triggerButton));
        // The first post fails after 300 ms, which leaves time to give the newer rating before the
        // failure arrives. The second post gets the ordinary reply.
        service().enqueue(
            "POST", "/api/answer-feedback",
            FakeReply::json(500, QJsonObject{{QStringLiteral("error"), QStringLiteral("Nope.")}})
                .delayed(300));
        coach->rate(-1, QStringLiteral("Too long"));
        if (newAnswer)
            QVERIFY(answered(QStringLiteral("Why now?"), QStringLiteral("Timing."), Coach::triggerButton));
        coach->rate(-1, QStringLiteral("Too vague"));
        QVERIFY(service().waitForCount("POST", "/api/answer-feedback", 2));
        // The failure has to be in before the checks, or they would pass without having tested
        // anything. The short wait after it covers what follows the log line.
        QTRY_VERIFY(logHas(QStringLiteral("feedback failed: Nope.")));
        QTest::qWait(50);
        QCOMPARE(coach->rating(), -1);
        QCOMPARE(coach->ratingReason(), QStringLiteral("Too vague"));
    }

    void ratingNeedsAFinishedAnswer() {
        // Nothing has been answered yet, so there is nothing to rate.
        coach->rate(1, QString());
        auto reply = scriptAnswer();
        seam().answer(QStringLiteral("Why us?"), std::nullopt, Coach::triggerButton);
        QVERIFY(reply->waitForRequest());
        reply->send("Because ");
        QTRY_COMPARE(coach->suggestion()->text, QStringLiteral("Because "));
        // The answer is still streaming, so the rating is ignored and not kept for later.
        coach->rate(1, QString());
        QCOMPARE(coach->rating(), std::nullopt);
        reply->send("[[error]] Quota reached.");
        reply->finish();
        QVERIFY(settled());
        QVERIFY(coach->suggestion()->error);
        // An answer that ended in an error cannot be rated either.
        coach->rate(1, QString());
        QCOMPARE(coach->rating(), std::nullopt);
        QTest::qWait(50);
        // Counted after a pause, so that a post sent by mistake in any of the three states would
        // have arrived.
        QCOMPARE(service().count("POST", "/api/answer-feedback"), 0);
    }

    void newAnswerClearsRating() {
        QVERIFY(answered(QStringLiteral("Why us?"), QStringLiteral("Because."), Coach::triggerButton));
        // Kept for comparison: a rewrite needs an id of its own, or its rating would replace that
        // of the first answer.
        const QUuid first = seam().feedbackId();
        coach->rate(-1, QStringLiteral("Too short"));
        QVERIFY(service().waitForCount("POST", "/api/answer-feedback", 1));
        coach->rewrite();
        // Checked before settled(), so the rating has to go when the rewrite starts, not when it
        // ends.
        QCOMPARE(coach->rating(), std::nullopt);
        QVERIFY(coach->ratingReason().isEmpty());
        QVERIFY(seam().feedbackId() != first);
        QVERIFY(settled());
    }
};

// Provides main and runs the slots, which are found through the class's meta-object. The class is
// declared in a .cpp file, so the generated .moc has to be included below, or that meta-object
// would be missing at link time.
KESTROVA_TEST_MAIN(TestCoach)
#include "tst_coach.moc"
