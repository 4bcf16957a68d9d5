/*
 * Tests the debrief of a session from its questions to the stored feedback. FeedbackService pairs
 * questions with what the user said, builds the request from the pairs and merges the reply back
 * onto them by position. SessionStore::analyse() runs that chain in the background, listing the
 * session's id in analysing() while it runs, then writes the feedback to the session's file and
 * uploads it, or records a text in feedbackErrors(). The pairing and merging tests call the
 * service functions directly on compact text rows, while the later ones go through the shared
 * store and a fake service, and wait on analysing() for the end.
 */
#include "FakeStream.h"
#include "LogRecorder.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "SessionSamples.h"
#include "TestEnv.h"

#include "model/ValueText.h"
#include "service/Account.h"
#include "store/FeedbackService.h"
#include "store/SessionFiles.h"
#include "store/SessionStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace SessionSamples;
using FeedbackService::QuestionPair;

namespace {

const QString kNoQuestions = QStringLiteral("This session has no questions to give feedback on.");
const QString kSignedOut =
    QStringLiteral("You're signed out. Sign in again in Settings (the person icon at the top of Home).");

// "Speaker|seconds|text"
QList<SavedSession::Turn> turnsFrom(const QStringList& rows) {
    // Rows must have at least a speaker and a number, since both parts are read unchecked.
    QList<SavedSession::Turn> turns;
    for (const QString& row : rows) {
        const QStringList parts = row.split('|');
        // Everything after the second bar is joined again, so a turn's text may itself contain
        // bars: "You|3|a|b" gives the text "a|b".
        turns << SavedSession::Turn{parts.at(0), parts.mid(2).join('|'), at(parts.at(1).toDouble())};
    }
    return turns;
}

// "question|seconds" or "question|seconds|asked seconds"
QList<SavedSession::Answer> answersFrom(const QStringList& rows) {
    QList<SavedSession::Answer> answers;
    for (const QString& row : rows) {
        const QStringList parts = row.split('|');
        SavedSession::Answer answer;
        answer.question = parts.at(0);
        answer.text = QStringLiteral("A suggested answer.");
        answer.at = at(parts.at(1).toDouble());
        // Without a third part askedAt stays unset, and the pairing then goes by the answer's own
        // time.
        if (parts.size() > 2)
            answer.askedAt = at(parts.at(2).toDouble());
        answers << answer;
    }
    return answers;
}

// Flattens pairs to text so that a failed comparison shows readable lines. An unanswered question
// ends in "=> " with nothing after it, and the expected rows need that trailing space.
QStringList shown(const QList<QuestionPair>& pairs) {
    QStringList texts;
    for (const QuestionPair& pair : pairs)
        texts << pair.question + " => " + pair.answer;
    return texts;
}

// Replaces both lists of the sample session, so the pairs depend on the given rows alone.
SavedSession liveSession(const QStringList& answers, const QStringList& turns) {
    SavedSession s = session(1);
    s.turns = turnsFrom(turns);
    s.answers = answersFrom(answers);
    return s;
}

// Having a setup of kind mock is what switches the pairing: questions then come from the "Panel"
// turns instead of from the suggested answers.
SavedSession mockSession(const QStringList& turns) {
    SavedSession s = session(2);
    s.setup = SessionSetup();
    s.setup->kind = SessionSetup::Kind::mock;
    s.setup->questionsText = QStringLiteral("Tell me about yourself.");
    s.turns = turnsFrom(turns);
    return s;
}

// A live session with two questions worth a debrief.
SavedSession debriefable(int n = 3) {
    // Both questions have more than three words and the user replies to each at length, so neither
    // is filtered out and the debrief has two items.
    SavedSession s =
        liveSession({"Why do you want this job?|10", "What is your biggest strength here?|60"},
                    {"Panel|8|Why do you want this job?", "You|12|I like building developer tools a lot",
                     "Panel|58|What is your biggest strength here?", "You|62|Calm under pressure always"});
    s.id = id(n);
    return s;
}

// The rating is a QJsonValue rather than a string so that tests can send a number, which the
// reader must reject. Without a value for skipped the key is left out, which differs from sending
// false.
QJsonObject replyItem(const QJsonValue& rating, std::optional<bool> skipped = std::nullopt) {
    QJsonObject item{{"rating", rating},
                     {"strengths", QJsonArray{"Clear"}},
                     {"missing", QJsonArray{"Numbers"}},
                     {"tip", "Lead with the result."}};
    if (skipped)
        item.insert("skipped", *skipped);
    return item;
}

// Wraps the items in a valid overall verdict, so whatever error a reply raises comes from its
// items.
QByteArray replyWith(const QJsonArray& items) {
    const QJsonObject overall{{"rating", "good"}, {"summary", "Solid."}, {"focus", QJsonArray{"Numbers"}}};
    return QJsonDocument(QJsonObject{{"overall", overall}, {"items", items}}).toJson();
}

// More pairs than most replies have items, with one unanswered question among them.
QList<QuestionPair> fourPairs() {
    return {{"Q1 a b c", "one"}, {"Q2 a b c", ""}, {"Q3 a b c", "three"}, {"Q4 a b c", "four"}};
}

} // namespace

class TestDebrief : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    SessionStore& store() { return SessionStore::shared(); }
    int feedbackRequests() { return fx->service().count("POST", "/api/feedback"); }

    // Saves the session and runs its debrief to the end.
    void debriefToTheEnd(const SavedSession& s) {
        // The debrief goes on after analyse() returns, so the event loop has to run until the id
        // leaves analysing(). Errors and files can be checked after that.
        store().analyse(s);
        QTRY_VERIFY(!store().analysing().contains(s.id));
    }

private Q_SLOTS:
    void init() {
        TestEnv::reset();
        fx = std::make_unique<ServiceFixture>();
        // The store is shared by the whole process and outlives each test, so it is pointed at the
        // session folder again after the reset.
        store().setFolder(SessionFiles::folder());
    }
    void cleanup() {
        // A debrief still running would use the service after it is gone, so the fixture goes
        // last. The short pause gives work that follows a debrief, such as the upload, time to run
        // while the service still exists.
        QTRY_VERIFY(store().analysing().isEmpty());
        QTest::qWait(100);
        fx.reset();
    }

    // ---- the pairs ----

    void mockPairs_data() {
        QTest::addColumn<QStringList>("turns");
        QTest::addColumn<QStringList>("pairs");
        QTest::newRow("answers joined by spaces")
            << QStringList{"Panel|1|Tell me about yourself.", "You|2|I build tools.", "You|5|Mostly for CI."}
            << QStringList{"Tell me about yourself. => I build tools. Mostly for CI."};
        // "Hello?" has no question to belong to and is dropped. "First?" stays with an empty
        // answer: a mock session keeps unanswered questions.
        QTest::newRow("before the first question, and two questions in a row")
            << QStringList{"You|0|Hello?", "Panel|1|First?", "Panel|2|Second?", "You|3|Only this."}
            << QStringList{"First? => ", "Second? => Only this."};
        QTest::newRow("an empty turn adds no space")
            << QStringList{"Panel|1|Q?", "You|2|", "You|3|then this"} << QStringList{"Q? => then this"};
        // The match is case-sensitive, so "panel" counts as someone answering and its text joins
        // the answer to "Q?".
        QTest::newRow("only \"Panel\" exactly opens a question")
            << QStringList{"Panel|1|Q?", "panel|2|not a question"} << QStringList{"Q? => not a question"};
        QTest::newRow("no turns") << QStringList{} << QStringList{};
    }
    void mockPairs() {
        QFETCH(QStringList, turns);
        QFETCH(QStringList, pairs);
        QCOMPARE(shown(FeedbackService::questionPairs(mockSession(turns))), pairs);
    }

    void livePairs_data() {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("turns");
        QTest::addColumn<QStringList>("pairs");
        // Both questions have exactly three words and are left out, and the user's turn doesn't
        // bring them back. Four words are enough, as the later rows show.
        QTest::newRow("questions of three words or fewer")
            << QStringList{"Why this job?|10", "Tell me more|20"}
            << QStringList{"You|11|Because I love it here"} << QStringList{};
        // A tab or line break doesn't end a word. The first question therefore counts as one word
        // and the second as three: "Why", "do\nyou" and "care?".
        QTest::newRow("words split at spaces only")
            << QStringList{"Why\tdo\tyou\tcare?|10", "Why do\nyou care?|20"} << QStringList{}
            << QStringList{};
        // The two asks, at 25 s and 20 s, merge into one question starting at 20 s. The turn at 21
        // s thus counts and the one at 19 s doesn't; starting from the 25 s ask would have lost
        // both.
        QTest::newRow("one question asked twice, from its first ask")
            << QStringList{"Why do you want it?|30|25", "Why do you want it?|40|20"}
            << QStringList{"You|21|Because of the team", "You|19|too early"}
            << QStringList{"Why do you want it? => Because of the team"};
        QTest::newRow("ordered by first ask, not by answer")
            << QStringList{"What was your last project?|50", "Why do you want it?|10"}
            << QStringList{"You|11|For the people", "You|51|A build system"}
            << QStringList{"Why do you want it? => For the people",
                           "What was your last project? => A build system"};
        // A quick follow-up alone doesn't drop a question. The answer must be short as well, and
        // three words are already enough to keep it.
        QTest::newRow("three words stay though the next came 5 s later")
            << QStringList{"Why do you want it?|0", "What was your last project?|5"}
            << QStringList{"You|1|because of you"}
            << QStringList{"Why do you want it? => because of you", "What was your last project? => "};
        // With the next row this pins the limit: a gap of 19.9 s drops a one-word answer's
        // question, a gap of exactly 20 s keeps it. The last question has no successor, so it
        // stays even without an answer.
        QTest::newRow("one word dropped when the next came 19.9 s later")
            << QStringList{"Why do you want it?|0", "What was your last project?|19.9"}
            << QStringList{"You|1|yes"} << QStringList{"What was your last project? => "};
        QTest::newRow("one word kept when the next came 20 s later")
            << QStringList{"Why do you want it?|0", "What was your last project?|20"}
            << QStringList{"You|1|yes"}
            << QStringList{"Why do you want it? => yes", "What was your last project? => "};
        // A question's span includes its own start and excludes the next one's. The first covers 0
        // s up to but not including 30 s, so a turn at 30 s goes to the second.
        QTest::newRow("a turn at the next question's time belongs to it")
            << QStringList{"Why do you want it?|0", "What was your last project?|30"}
            << QStringList{"You|30|that one is mine"}
            << QStringList{"Why do you want it? => ", "What was your last project? => that one is mine"};
        // "ok" at 2 s goes with its dropped question instead of sliding into the next answer,
        // which holds just the turn from 11 s.
        QTest::newRow("a dropped question's turns go nowhere")
            << QStringList{"Why do you want it?|0", "What was your last project?|10"}
            << QStringList{"You|2|ok", "You|11|the build system"}
            << QStringList{"What was your last project? => the build system"};
        QTest::newRow("only the user's turns answer")
            << QStringList{"Why do you want it?|0"}
            << QStringList{"Panel|5|Take your time", "You|6|For the team"}
            << QStringList{"Why do you want it? => For the team"};
        // One spelling uses a single accented letter, the other an "e" with a combining accent.
        // They merge as the same question, and the text kept is that of the earliest ask, at 5 s,
        // although it is listed second.
        QTest::newRow("canonically equal questions are one")
            << QStringList{QString::fromUtf8("Why this café of all places?|10"),
                           QString::fromUtf8("Why this cafe\u0301 of all places?|5")}
            << QStringList{} << QStringList{QString::fromUtf8("Why this cafe\u0301 of all places? => ")};
    }
    void livePairs() {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, turns);
        QFETCH(QStringList, pairs);
        QCOMPARE(shown(FeedbackService::questionPairs(liveSession(answers, turns))), pairs);
    }

    // ---- the request ----

    void bodyWithoutSetup() {
        const SavedSession s = debriefable();
        const QJsonObject body = FeedbackService::requestBody(s, FeedbackService::questionPairs(s));
        // Without a setup there are no role, resume, provider or model keys at all, and the two
        // remaining settings get the defaults checked below.
        QCOMPARE(body.keys(), (QStringList{"english", "items", "kind"}));
        QCOMPARE(body.value("english").toString(), QString("australian"));
        QCOMPARE(body.value("kind").toString(), QString("live"));
        QCOMPARE(body.value("items").toArray().at(0).toObject(),
                 (QJsonObject{{"question", "Why do you want this job?"},
                              {"answer", "I like building developer tools a lot"}}));
    }

    void bodyWithASetup() {
        // The question goes unanswered, which still makes a pair for a mock session.
        SavedSession s = mockSession({"Panel|1|Q?"});
        s.setup->english = SessionSetup::English::german;
        s.setup->roleId = QUuid("{5A0E3E0B-6C1F-4C0E-9F0A-0C247A3E6E5F}");
        s.setup->resumeId = QUuid("{7B0E3E0B-6C1F-4C0E-9F0A-0C247A3E6E5F}");
        s.setup->provider = QString();
        s.setup->model = QString();
        const QJsonObject body = FeedbackService::requestBody(s, FeedbackService::questionPairs(s));
        QCOMPARE(body.value("kind").toString(), QString("mock"));
        QCOMPARE(body.value("english").toString(), rawValue(SessionSetup::English::german));
        // Ids are sent in lower case without braces, whatever form they were parsed from.
        QCOMPARE(body.value("roleId").toString(), QString("5a0e3e0b-6c1f-4c0e-9f0a-0c247a3e6e5f"));
        QCOMPARE(body.value("resumeId").toString(), QString("7b0e3e0b-6c1f-4c0e-9f0a-0c247a3e6e5f"));
        // An empty provider and model are sent, as empty texts.
        QCOMPARE(body.value("provider"), QJsonValue(""));
        QCOMPARE(body.value("model"), QJsonValue(""));
    }

    void theRequestCarriesTheDebriefedSession() {
        fx->signIn();
        // Another session runs meanwhile; the debrief names its own.
        Account::shared().setCurrentSessionId(id(99));
        const SavedSession s = debriefable();
        const ServiceRequest request =
            runTask(FeedbackService::feedbackRequest(s, FeedbackService::questionPairs(s)));
        // In milliseconds, so the request may go 90 seconds without progress before Qt aborts it.
        QCOMPARE(request.request.transferTimeout(), 90000);
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(request.request.url().path().endsWith("/api/feedback"));

        // No reply is set up here, so the fake service's default answers, with an item for each of
        // the two pairs.
        const SessionFeedback feedback = runTask(FeedbackService::requestFeedback(s));
        const auto sent = fx->service().last("POST", "/api/feedback");
        QVERIFY(sent);
        // The header must hold the debriefed session's id, not id(99), which was set as the
        // running one above.
        QCOMPARE(sent->header("X-Session-Id"), uuidLower(s.id).toUtf8());
        QCOMPARE(sent->json().value("items").toArray().size(), 2);
        QCOMPARE(feedback.items.size(), 2);
        QCOMPARE(feedback.items.at(1).question, QString("What is your biggest strength here?"));
        QCOMPARE(feedback.items.at(1).answer, QString("Calm under pressure always"));
    }

    // ---- the reply ----

    void merging_data() {
        // Rows that expect an error give 0 items; that number isn't compared, because reading the
        // reply throws first.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("error"); // empty: read
        const QJsonObject good = replyItem("good");
        // Items and pairs are matched by position and the surplus on either side is cut: five
        // items for four pairs give 4, three items give 3.
        QTest::newRow("five items for four pairs") << replyWith({good, good, good, good, good}) << 4 << "";
        QTest::newRow("three items for four pairs") << replyWith({good, good, good}) << 3 << "";
        // One bad item rejects the whole reply, although the first is valid. Nothing is kept in
        // part.
        QTest::newRow("a numeric rating")
            << replyWith({good, replyItem(3)}) << 0 << "\"rating\" is not a rating.";
        QTest::newRow("no tip") << replyWith({QJsonObject{{"rating", "good"},
                                                          {"strengths", QJsonArray()},
                                                          {"missing", QJsonArray()}}})
                                << 0 << "\"tip\" is missing.";
        QTest::newRow("no overall") << QByteArray("{\"items\": []}") << 0
                                    << "The overall verdict is not a JSON object.";
        QTest::newRow("not an object") << QByteArray("[]") << 0 << "The debrief reply is not a JSON object.";
    }
    void merging() {
        QFETCH(QByteArray, reply);
        QFETCH(int, items);
        QFETCH(QString, error);
        // Both outcomes are checked. If a reply is read although an error was expected, QVERIFY2
        // fails; if a good reply throws, its description is compared with the empty text and fails
        // too.
        try {
            const FeedbackService::Reply read = FeedbackService::Reply::fromJson(reply);
            QVERIFY2(error.isEmpty(), "the reply should not have been read");
            QCOMPARE(FeedbackService::mergeReply(fourPairs(), read.items).size(), items);
        } catch (const JsonError& e) {
            QCOMPARE(e.description(), error);
        }
    }

    void mergedItemsTakeTheirTextsFromThePairs() {
        // The ratings cover the fallback: "excellent" is an unknown text and reads as good, "needs
        // work" matches, and "Needs work" doesn't because of its capital, so it also reads as
        // good. An unknown text is tolerated where a number is an error.
        const FeedbackService::Reply read = FeedbackService::Reply::fromJson(replyWith(
            {replyItem("excellent", false), replyItem("needs work", true), replyItem("Needs work")}));
        const QList<SessionFeedback::Item> merged = FeedbackService::mergeReply(fourPairs(), read.items);
        QCOMPARE(merged.size(), 3);
        QCOMPARE(merged.at(0).question, QString("Q1 a b c"));
        QCOMPARE(merged.at(0).answer, QString("one"));
        QCOMPARE(merged.at(0).rating, SessionFeedback::Rating::good);
        // A skipped value of false ends up as unset, so just true is carried into the saved item.
        QCOMPARE(merged.at(0).skipped, std::optional<bool>());
        QCOMPARE(merged.at(1).rating, SessionFeedback::Rating::needsWork);
        QCOMPARE(merged.at(1).skipped, std::optional<bool>(true));
        QCOMPARE(merged.at(2).rating, SessionFeedback::Rating::good);
        QCOMPARE(merged.at(0).tip, QString("Lead with the result."));
    }

    // ---- analyse ----

    void aDebriefIsSavedAndUploaded() {
        fx->signIn();
        const SavedSession s = debriefable();
        QVERIFY(runTask(store().save(s)).saved());
        // Waiting for the upload made by the save means that the second one, awaited below, must
        // come from the debrief.
        QVERIFY(fx->service().waitForCount("POST", "/api/sessions", 1));
        // Created after the save so that it counts the debrief's signals alone: one when the id is
        // added to analysing() and one when it is removed.
        QSignalSpy analysing(&store(), &SessionStore::analysingChanged);
        store().analyse(s);
        QVERIFY(store().analysing().contains(s.id));
        QTRY_VERIFY(!store().analysing().contains(s.id));
        QCOMPARE(analysing.count(), 2);
        QVERIFY(store().feedbackErrors().isEmpty());

        // Read back from disk, so this checks what was written rather than what the store holds in
        // memory.
        const SavedSession stored = *readFile(SessionFiles::newFileName(s));
        QVERIFY(stored.feedback);
        QCOMPARE(stored.feedback->items.size(), 2);
        // The list entry has to be rebuilt from the session with feedback, or it would no longer
        // match the file.
        QCOMPARE(store().sessions().first(), SessionSummary::of(stored));
        QCOMPARE(store().lastSavedID(), s.id);
        QVERIFY(fx->service().waitForCount("POST", "/api/sessions", 2));
        QVERIFY(fx->service().last("POST", "/api/sessions")->json().contains("feedback"));
    }

    void whatIsNotDebriefed() {
        fx->signIn();
        // A live session without suggested answers is passed over silently: no signal, no error,
        // no request. One whose questions are merely too short gets an error instead, as
        // failures() shows.
        SavedSession live = session(1); // turns, no suggested answers
        QSignalSpy spy(&store(), &SessionStore::analysingChanged);
        store().analyse(live);
        QCOMPARE(spy.count(), 0);
        QVERIFY(store().analysing().isEmpty());
        QVERIFY(store().feedbackErrors().isEmpty());
        // Leaves time for a stray request to arrive before the count is checked.
        QTest::qWait(100);
        QCOMPARE(feedbackRequests(), 0);
    }

    void failures_data() {
        QTest::addColumn<SavedSession>("session");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        // The row has one question of three words, so the pairing yields nothing to rate.
        QTest::newRow("questions too short to rate")
            << liveSession({"Why this job?|10"}, {"You|12|Because it fits me well"}) << true << kNoQuestions;
        QTest::newRow("a mock without turns") << mockSession({}) << true << kNoQuestions;
        QTest::newRow("signed out") << debriefable() << false << kSignedOut;
    }
    void failures() {
        QFETCH(SavedSession, session);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        if (signedIn)
            fx->signIn();
        LogRecorder log;
        debriefToTheEnd(session);
        QCOMPARE(store().feedbackErrors().value(session.id), error);
        QCOMPARE(log.matching("[Kestrova] feedback failed: " + error).size(), 1);
        // These failures are all found before anything is sent, the signed-out one included.
        QCOMPARE(feedbackRequests(), 0);
    }

    // Covers both an error status and a reply that arrives with status 200 but can't be read. The
    // two must end alike, with a text for the user and an unchanged file.
    void refusalsAndBadRepliesLeaveTheSessionAlone_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << 503 << QByteArray("{\"error\": \"The model is busy.\"}")
                                 << "The model is busy.";
        QTest::newRow("a numeric rating")
            << 200 << replyWith({replyItem(2), replyItem("good")}) << "\"rating\" is not a rating.";
    }
    void refusalsAndBadRepliesLeaveTheSessionAlone() {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        fx->signIn();
        const SavedSession s = debriefable();
        QVERIFY(runTask(store().save(s)).saved());
        // Answers the debrief request with the row's reply until clearReplies() brings back the
        // default one, which succeeds.
        fx->service().on("POST", "/api/feedback", FakeReply::raw(status, reply, "application/json"));
        debriefToTheEnd(s);
        QCOMPARE(store().feedbackErrors().value(s.id), error);
        QVERIFY(!readFile(SessionFiles::newFileName(s))->feedback);

        // Asking again clears the error while it runs, and success keeps none.
        fx->service().clearReplies();
        store().analyse(s);
        // Checked right after analyse() returns, so the old error has to go when the new run
        // starts and not when it ends.
        QVERIFY(!store().feedbackErrors().contains(s.id));
        QTRY_VERIFY(!store().analysing().contains(s.id));
        QVERIFY(store().feedbackErrors().isEmpty());
        QVERIFY(readFile(SessionFiles::newFileName(s))->feedback);
    }

    void aSecondRequestWhileOneRunsIsIgnored() {
        fx->signIn();
        const SavedSession s = debriefable();
        QVERIFY(runTask(store().save(s)).saved());
        // The stream holds the reply back until the test sends it, which keeps the first debrief
        // running while the second is asked for.
        auto stream = std::make_shared<FakeStream>();
        fx->service().on("POST", "/api/feedback", FakeReply::stream(stream, 200, "application/json"));
        store().analyse(s);
        QVERIFY(stream->waitForRequest());
        store().analyse(s);
        QVERIFY(store().analysing().contains(s.id));
        stream->send(replyWith({replyItem("strong"), replyItem("good")}));
        stream->finish();
        QTRY_VERIFY(!store().analysing().contains(s.id));
        // Counted after the end, so a second request that was merely delayed until the first
        // finished by then would show as well.
        QCOMPARE(feedbackRequests(), 1);
        QCOMPARE(readFile(SessionFiles::newFileName(s))->feedback->items.first().rating,
                 SessionFeedback::Rating::strong);
    }

    void aDebriefOfADeletedSessionIsNotWrittenBack() {
        fx->signIn();
        const SavedSession s = debriefable();
        QVERIFY(runTask(store().save(s)).saved());
        // The save's own upload must be in before the count at the end, where exactly one is
        // expected.
        QVERIFY(fx->service().waitForCount("POST", "/api/sessions", 1));
        auto stream = std::make_shared<FakeStream>();
        fx->service().on("POST", "/api/feedback", FakeReply::stream(stream, 200, "application/json"));
        store().analyse(s);
        QVERIFY(stream->waitForRequest());
        // The session is deleted while its debrief waits for the reply. The store must notice this
        // when the reply comes, or saving the feedback would bring the deleted file back.
        QVERIFY(!runTask(store().deleteSession(SessionSummary::of(s))));

        stream->send(replyWith({replyItem("strong"), replyItem("good")}));
        stream->finish();
        QTRY_VERIFY(!store().analysing().contains(s.id));
        QVERIFY(fileNames().isEmpty());
        QVERIFY(store().all().isEmpty());
        QVERIFY(store().feedbackErrors().isEmpty());
        // An upload would start after the debrief has ended, so the test waits a little before
        // checking that none was added.
        QTest::qWait(150);
        QCOMPARE(fx->service().count("POST", "/api/sessions"), 1);
    }

    void aDebriefThatCannotBeSavedSaysSo() {
        fx->signIn();
        const SavedSession s = debriefable();
        QVERIFY(runTask(store().save(s)).saved());
        auto stream = std::make_shared<FakeStream>();
        fx->service().on("POST", "/api/feedback", FakeReply::stream(stream, 200, "application/json"));
        store().analyse(s);
        QVERIFY(stream->waitForRequest());
        // The folder goes away and something else takes its place.
        QVERIFY(QDir(SessionFiles::folder()).removeRecursively());
        // A plain file now sits at the folder's path, so the directory can't be created again and
        // writing the feedback must fail.
        QFile blocker(SessionFiles::folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        stream->send(replyWith({replyItem("strong"), replyItem("good")}));
        stream->finish();
        QTRY_VERIFY(!store().analysing().contains(s.id));
        // Only the presence of an error is checked, not its wording. A good reply that can't be
        // stored still has to count as a failed debrief.
        QVERIFY(!store().feedbackErrors().value(s.id).isEmpty());
        // Frees the path so that the session folder can be created there again.
        QVERIFY(QFile::remove(SessionFiles::folder()));
    }
};

KESTROVA_TEST_MAIN(TestDebrief)
#include "tst_debrief.moc"
