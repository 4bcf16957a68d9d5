/*
 * Checks the JSON that Account::uploadSession() posts to /api/sessions, and how the call fails.
 * Sample sessions built by the helpers below go through upload(), which runs the task to its end
 * and hands back the body of the newest recorded request. The tests then compare that body with
 * literal values, so the sample data and the expected texts must be changed together. A test signs
 * in through the fixture before it uploads, because a signed-out upload ends in an error without a
 * request.
 */
#include "RunTask.h"
#include "ServiceFixture.h"
#include "TestEnv.h"

#include "model/SavedSession.h"
#include "service/Account.h"
#include "service/SessionUpload.h"

#include <QJsonArray>
#include <QTimeZone>

namespace {

// Upper case on purpose: body() expects the same id in lower case and without braces, which shows
// that the upload converts it.
const QUuid kId(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

// Milliseconds default to zero; the samples pass some where a test needs to see fractions of a
// second left out of the sent time.
QDateTime utc(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2025, 3, 1), QTime(h, m, s, ms), Qt::UTC);
}

// Sets just the question, text and time. The other fields keep their unset state, so answers() can
// check that unset fields are left out of the JSON.
SavedSession::Answer minimalAnswer() {
    SavedSession::Answer answer;
    answer.question = QStringLiteral("Why us?");
    answer.text = QStringLiteral("Because.");
    answer.at = utc(14, 6, 0);
    return answer;
}

// The full sample most tests start from: two turns and two answers, with no setup and no feedback.
// Tests that need those two add them to their own copy.
SavedSession session() {
    SavedSession s;
    s.id = kId;
    // An hour east of UTC, with a fraction of a second.
    s.startedAt = QDateTime(QDate(2025, 3, 1), QTime(15, 5, 9, 750), QTimeZone(3600));
    // 999 ms tells cutting from rounding: body() expects 14:35:00Z, while rounding would give
    // 14:35:01Z.
    s.endedAt = utc(14, 35, 0, 999);
    SavedSession::Turn turn;
    turn.speaker = QStringLiteral("Panel");
    turn.text = QStringLiteral("Tell me about CI/CD.");
    turn.at = utc(14, 5, 20, 400);
    s.turns << turn;
    turn.speaker = QStringLiteral("You");
    turn.text = QStringLiteral("Sure.");
    turn.at = utc(14, 5, 30);
    s.turns << turn;
    SavedSession::Answer full = minimalAnswer();
    full.askedAt = utc(14, 5, 59, 500);
    full.trigger = QStringLiteral("question mark");
    full.firstWordMs = 0;
    full.waitMs = 1234;
    s.answers << minimalAnswer() << full;
    s.account = QStringLiteral("ada@example.com");
    return s;
}

SessionFeedback feedback() {
    SessionFeedback f;
    f.overall.rating = SessionFeedback::Rating::good;
    f.overall.summary = QStringLiteral("Clear answers.");
    f.overall.focus = QStringList{QStringLiteral("Numbers")};
    SessionFeedback::Item item;
    item.question = QStringLiteral("Why us?");
    item.answer = QStringLiteral("Because.");
    item.rating = SessionFeedback::Rating::needsWork;
    item.tip = QStringLiteral("Say why.");
    f.items << item;
    f.createdAt = utc(15, 0, 0, 300);
    return f;
}

} // namespace

class TestUpload : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;

    // Gives an empty object if no request was recorded. Because it reads the latest request, a
    // test can call it twice and get the second body from the second call.
    QJsonObject upload(const SavedSession& s) {
        runTask(Account::shared().uploadSession(s));
        const auto request = fx->service().last("POST", "/api/sessions");
        return request ? request->json() : QJsonObject();
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so requests and queued
    // replies from one row don't reach the next.
    void init() {
        TestEnv::reset();
        fx = std::make_unique<ServiceFixture>();
    }
    void cleanup() { fx.reset(); }

    void body() {
        fx->signIn();
        const QJsonObject body = upload(session());
        // QJsonObject keeps its keys sorted, so the expected list is alphabetical. Comparing the
        // whole list also proves that setup, feedback and account are absent for this sample.
        QCOMPARE(body.keys(), (QStringList{"answers", "endedAt", "id", "startedAt", "title", "turns"}));
        QCOMPARE(body.value("id").toString(), QString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
        // 15:05:09.750 at one hour east becomes 14:05:09Z: shifted to UTC, then cut to whole
        // seconds. Rounding would have given 14:05:10Z.
        QCOMPARE(body.value("startedAt").toString(), QString("2025-03-01T14:05:09Z"));
        QCOMPARE(body.value("endedAt").toString(), QString("2025-03-01T14:35:00Z"));
        QCOMPARE(body.value("title").toString(), QString("Interview"));
        const QJsonArray turns = body.value("turns").toArray();
        QCOMPARE(turns.size(), 2);
        QCOMPARE(turns.at(0).toObject(), (QJsonObject{{"speaker", "Panel"},
                                                      {"text", "Tell me about CI/CD."},
                                                      {"at", "2025-03-01T14:05:20Z"}}));
        QCOMPARE(turns.at(1).toObject().value("speaker").toString(), QString("You"));
    }

    void answers() {
        fx->signIn();
        const QJsonArray answers = upload(session()).value("answers").toArray();
        QCOMPARE(answers.size(), 2);
        // Compares the whole object, so an unset field sent as null or zero would fail here.
        QCOMPARE(
            answers.at(0).toObject(),
            (QJsonObject{{"question", "Why us?"}, {"text", "Because."}, {"at", "2025-03-01T14:06:00Z"}}));
        const QJsonObject full = answers.at(1).toObject();
        QCOMPARE(full.value("askedAt").toString(), QString("2025-03-01T14:05:59Z"));
        QCOMPARE(full.value("trigger").toString(), QString("question mark"));
        QCOMPARE(full.value("firstWordMs"), QJsonValue(0));
        QCOMPARE(full.value("waitMs"), QJsonValue(1234));
        // Question, text and at, plus the four optional fields set in session().
        QCOMPARE(full.keys().size(), 7);
    }

    void titleAndSetup_data() {
        QTest::addColumn<bool>("hasSetup");
        QTest::addColumn<QString>("roleTitle");
        QTest::addColumn<QString>("title");
        // The title falls back to "Interview" both when there is no setup and when the setup's
        // role title is empty.
        QTest::newRow("no setup") << false << ""
                                  << "Interview";
        QTest::newRow("setup without a role title") << true << ""
                                                    << "Interview";
        QTest::newRow("setup with a role title") << true << "Staff Engineer"
                                                 << "Staff Engineer";
    }
    void titleAndSetup() {
        QFETCH(bool, hasSetup);
        QFETCH(QString, roleTitle);
        QFETCH(QString, title);
        fx->signIn();
        SavedSession s = session();
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::mock;
        setup.roleTitle = roleTitle;
        setup.roleId = kId;
        setup.questionsText = QStringLiteral("One?\nTwo?");
        // The setup is filled in for every row but attached by flag, so the first row tests a
        // session that has none.
        if (hasSetup)
            s.setup = setup;
        const QJsonObject body = upload(s);
        QCOMPARE(body.value("title").toString(), title);
        QCOMPARE(body.contains("setup"), hasSetup);
        if (hasSetup)
            QCOMPARE(body.value("setup").toObject(), setup.payload());
    }

    void feedbackOnlyWhenThereIsOne() {
        fx->signIn();
        SavedSession s = session();
        // The first upload shows the key is missing altogether without feedback, rather than
        // present as null.
        QVERIFY(!upload(s).contains("feedback"));
        s.feedback = feedback();
        const QJsonObject body = upload(s);
        QCOMPARE(body.value("feedback").toObject(), feedback().toJson());
        // The sample's 300 ms are cut from this time as well.
        QCOMPARE(body.value("feedback").toObject().value("createdAt").toString(),
                 QString("2025-03-01T15:00:00Z"));
        // session() sets an account, so this shows that the field is kept out of the upload even
        // though it has a value.
        QVERIFY(!body.contains("account"));
    }

    void emptySession() {
        fx->signIn();
        SavedSession s;
        s.id = kId;
        s.startedAt = utc(9, 0, 0);
        s.endedAt = utc(9, 1, 0);
        const QJsonObject body = upload(s);
        // Empty lists are sent as empty arrays. A missing key would read as an undefined value and
        // fail the comparison.
        QCOMPARE(body.value("turns"), QJsonValue(QJsonArray()));
        QCOMPARE(body.value("answers"), QJsonValue(QJsonArray()));
        // Ties the body builder to what really goes over the wire: both must give the same object.
        QCOMPARE(sessionUploadBody(s), body);
    }

    void carriesTheRunningSessionId() {
        fx->signIn();
        // A random id that differs from kId, so the header can be told apart from the uploaded
        // session's own id. The header names the running session, while the body names the saved
        // one.
        const QUuid running = QUuid::createUuid();
        Account::shared().setCurrentSessionId(running);
        upload(session());
        QCOMPARE(fx->service().last("POST", "/api/sessions")->header("X-Session-Id"),
                 running.toString(QUuid::WithoutBraces).toLower().toUtf8());
    }

    void failures_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Status 0 means that no reply is queued for the row, as no request is expected.
        QTest::newRow("signed out")
            << false << 0
            << "You're signed out. Sign in again in Settings (the person icon at the top "
               "of Home).";
        QTest::newRow("refused") << true << 413 << "Session too large";
    }
    void failures() {
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, error);
        if (signedIn)
            fx->signIn();
        if (status)
            fx->service().enqueue("POST", "/api/sessions",
                                  FakeReply::json(status, QJsonObject{{"error", "Session too large"}}));
        QCOMPARE(errorOf(Account::shared().uploadSession(session())), error);
        // The refused upload is counted once, so a 413 isn't retried. The signed-out one must stop
        // before anything is sent.
        QCOMPARE(fx->service().count("POST", "/api/sessions"), signedIn ? 1 : 0);
    }
};

KESTROVA_TEST_MAIN(TestUpload)
#include "tst_upload.moc"
