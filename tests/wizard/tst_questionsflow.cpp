// The questions step's rules against the fake service: suggested lists fetched and topped up,
// one list per source, pasting, the progress line, and late batches that are dropped.
#include "RunTask.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "model/ValueText.h"
#include "service/LibraryStore.h"
#include "wizard/QuestionsFlow.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

using Source = SessionSetup::QuestionSource;

QJsonObject plan(const QStringList& texts) {
    QJsonArray questions;
    for (const QString& text : texts)
        questions.append(QJsonObject{{"text", text}, {"reason", "Because " + text}});
    return QJsonObject{{"questions", questions},
                       {"progress", QJsonObject{{"total", 9},
                                                {"strong", 1},
                                                {"good", 2},
                                                {"needsWork", 3},
                                                {"notPractised", 3},
                                                {"prepared", 0}}}};
}

} // namespace

class TestQuestionsFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    SessionSetup setup;
    int writes = 0;
    QString planPath;

    SetupAccess access() {
        return {[this] { return setup; },
                [this](const SessionSetup& value) {
                    setup = value;
                    ++writes;
                }};
    }

    void waitIdle(QuestionsFlow& flow) { QTRY_VERIFY(!flow.isGenerating()); }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ViewFixture>();
        runTask(fx->library().refresh());
        QVERIFY(!fx->library().activeRoles().isEmpty());
        setup = SessionSetup();
        setup.kind = SessionSetup::Kind::mock;
        setup.roleId = fx->library().activeRoles().first().id;
        writes = 0;
        planPath = "/api/roles/" + uuidLower(*setup.roleId) + "/plan";
    }
    void cleanup() { fx.reset(); }

    void generatedSourceFetchesAtOnce() {
        setup.questionSource = Source::generate;
        QuestionsFlow flow(fx->library(), access());
        flow.prepare();
        QCOMPARE(setup.questionSource, Source::coach);
        QVERIFY(flow.isGenerating());
        waitIdle(flow);
        QCOMPARE(setup.questionList().size(), 8);
        QCOMPARE(fx->service().count("POST", "/api/questions"), 0);
        QCOMPARE(fx->service().last("POST", planPath)->json().value("size").toInt(), 8);
        QCOMPARE(flow.progress()->total, 8);
        QCOMPARE(flow.readiness()->band, QString("Getting there"));
        QCOMPARE(flow.reasons().value("Tell me about yourself and why this role."),
                 QString("Every interview opens with it."));
    }

    // A short plan is topped up from the job ad; a written question that repeats a planned one
    // in other letter case is passed over.
    void shortPlanIsToppedUp() {
        setup.questionCount = 5;
        fx->service().enqueue("POST", planPath, FakeReply::json(200, plan({"Why us?", "Why now?"})));
        fx->service().enqueue(
            "POST", "/api/questions",
            FakeReply::json(
                200, QJsonObject{{"questions", QJsonArray{"WHY US?", "One", "Two", "Three", "Four"}}}));
        QuestionsFlow flow(fx->library(), access());
        flow.prepare();
        waitIdle(flow);
        QCOMPARE(setup.questionList(), (QStringList{"Why us?", "Why now?", "One", "Two", "Three"}));
        QCOMPARE(fx->service().last("POST", "/api/questions")->json().value("count").toInt(), 3);
        QCOMPARE(flow.reasons().value("Two"), QString("New from the job ad"));
        QCOMPARE(flow.reasons().value("Why now?"), QString("Because Why now?"));
        QVERIFY(!flow.error());
    }

    void getMoreSkipsWhatWasSeen() {
        QuestionsFlow flow(fx->library(), access());
        setup.questionCount = 3;
        flow.fetchQuestions();
        waitIdle(flow);
        const QStringList first = setup.questionList();
        QCOMPARE(first.size(), 3);
        flow.fetchQuestions();
        waitIdle(flow);
        QJsonArray skip = fx->service().last("POST", planPath)->json().value("skip").toArray();
        // Seen so far, then the current lines: the list shown is among the seen ones, and
        // each question goes once.
        QCOMPARE(skip.size(), 3);
        QCOMPARE(skip.first().toString(), first.first());
        QVERIFY(!setup.questionList().contains(first.first()));

        // A question the user added to the list is skipped too, after the seen ones.
        const QStringList second = setup.questionList();
        setup.questionsText += "\nMy own question";
        flow.fetchQuestions();
        waitIdle(flow);
        skip = fx->service().last("POST", planPath)->json().value("skip").toArray();
        QStringList sent;
        for (const QJsonValue& value : skip)
            sent.append(value.toString());
        QCOMPARE(sent, first + second + QStringList{"My own question"});
    }

    void failuresKeepTheList_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("error");
        QTest::newRow("plan refused") << "plan"
                                      << "Plan down";
        QTest::newRow("top-up refused") << "questions"
                                        << "Writer down";
        QTest::newRow("nothing found")
            << "empty"
            << "Couldn't find questions for this role. Try again, or switch to My own list.";
    }
    void failuresKeepTheList() {
        QFETCH(QString, failing);
        QFETCH(QString, error);
        setup.questionsText = "Mine";
        if (failing == "plan")
            fx->service().enqueue("POST", planPath,
                                  FakeReply::json(500, QJsonObject{{"error", "Plan down"}}));
        else
            fx->service().enqueue("POST", planPath, FakeReply::json(200, plan({})));
        if (failing == "questions")
            fx->service().enqueue("POST", "/api/questions",
                                  FakeReply::json(500, QJsonObject{{"error", "Writer down"}}));
        else
            fx->service().enqueue("POST", "/api/questions",
                                  FakeReply::json(200, QJsonObject{{"questions", QJsonArray{}}}));
        QuestionsFlow flow(fx->library(), access());
        flow.fetchQuestions();
        waitIdle(flow);
        QCOMPARE(flow.error(), error);
        QCOMPARE(setup.questionsText, QString("Mine"));
    }

    // Each source keeps its own list while the step is shown; a batch asked for the suggested
    // list that arrives after the switch to the own list is dropped, and so is one that
    // arrives after the step went away.
    void lateBatchesAreDropped() {
        fx->service().enqueue("POST", planPath, FakeReply::json(200, plan({"Late"})).delayed(300));
        auto flow = std::make_unique<QuestionsFlow>(fx->library(), access());
        setup.questionCount = 1;
        flow->fetchQuestions();
        QVERIFY(fx->service().waitForRequest("POST", planPath));
        flow->setSource(Source::list);
        QVERIFY(!flow->isGenerating());
        flow->pasteList("- Own one\n2. Own two");
        QCOMPARE(setup.questionsText, QString("Own one\nOwn two"));
        QTest::qWait(500);
        QCOMPARE(setup.questionsText, QString("Own one\nOwn two"));
        QCOMPARE(setup.questionSource, Source::list);

        // Back to the empty suggested list: a new fetch, which the step's end makes stale.
        fx->service().enqueue("POST", planPath, FakeReply::json(200, plan({"Later"})).delayed(300));
        flow->setSource(Source::coach);
        QCOMPARE(setup.questionsText, QString());
        QVERIFY(flow->isGenerating());
        QVERIFY(fx->service().waitForCount("POST", planPath, 2));
        flow.reset();
        const int before = writes;
        QTest::qWait(500);
        QCOMPARE(writes, before);
        QCOMPARE(setup.questionsText, QString());

        // And a second step finds the own list again after switching.
        QuestionsFlow again(fx->library(), access());
        setup.questionsText = "Suggested";
        again.setSource(Source::list);
        QCOMPARE(setup.questionsText, QString());
        again.setQuestionsText("Typed");
        again.setSource(Source::coach);
        QCOMPARE(setup.questionsText, QString("Suggested"));
        again.setSource(Source::list);
        QCOMPARE(setup.questionsText, QString("Typed"));
    }

    // A list from a draft is not fetched again: only the progress, and the reasons of the
    // questions already listed.
    void readinessOnlyForAnExistingList() {
        setup.questionsText = "Tell me about yourself and why this role.\nMy own";
        QuestionsFlow flow(fx->library(), access());
        flow.prepare();
        QTRY_VERIFY(flow.progress().has_value());
        const FakeRequest request = *fx->service().last("POST", planPath);
        QCOMPARE(request.json().value("size").toInt(), 12);
        QCOMPARE(request.json().value("skip").toArray().size(), 0);
        QCOMPARE(setup.questionsText, QString("Tell me about yourself and why this role.\nMy own"));
        QCOMPARE(flow.reasons().value("Tell me about yourself and why this role."),
                 QString("Every interview opens with it."));
        QVERIFY(!flow.isGenerating());
    }

    void countStaysInItsRange() {
        QuestionsFlow flow(fx->library(), access());
        flow.setQuestionCount(2);
        QCOMPARE(setup.questionCount, 3);
        flow.setQuestionCount(13);
        QCOMPARE(setup.questionCount, 12);
    }
};

KESTROVA_VIEW_TEST_MAIN(TestQuestionsFlow)
#include "tst_questionsflow.moc"
