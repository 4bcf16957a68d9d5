/*
 * Runs the updater of the process together with a session model on a clock the test moves by hand,
 * and compares what the feed was asked with what the user was shown. The order of the tests
 * matters: the first creates the updater and gives it the presenter, the second and third still
 * receive their results through it, and the third removes it. The service and the model are new
 * for each test, so the later tests point the updater at both again.
 */
#include "FakeClipPlayer.h"
#include "FakeClock.h"
#include "FakeSessionPlatform.h"
#include "FakeSpeechSynthesizer.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "SessionModelTestSeam.h"
#include "TestEnv.h"
#include "ViewTest.h"

#include "app/AppUpdater.h"
#include "app/CheckForUpdatesButton.h"
#include "engine/Coach.h"
#include "engine/QuestionSpeaker.h"
#include "engine/SessionModel.h"
#include "platform/Defaults.h"

#include <QJsonObject>
#include <QSignalSpy>

using Kind = UpdateChecker::CheckKind;

// The updater is one per process and keeps its daily check on the clock it met first: this
// program's clock lives as long as the program.
class TestUpdateCommand : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<SessionModel> model;
    // Filled by the presenter, which stays set from test to test, so it is a member and not a
    // local; init() empties it.
    QList<UpdateChecker::Result> shown;

    int feedReads() { return fx->service().count("GET", "/updates/latest.json"); }
    void serveFeed(const QString& version, int delayMs = 0) {
        fx->service().on(
            "GET", "/updates/latest.json",
            FakeReply::json(200, QJsonObject{{"version", version}, {"url", "https://kestrova.example/dl"}})
                .delayed(delayMs));
    }
    void startSession() {
        SessionSetup live;
        live.kind = SessionSetup::Kind::live;
        model->coach().setSetup(live);
        runTask(model->start());
        QVERIFY(model->isRunning());
    }
    // stop() leaves the model stopping until stopWaitMs has passed on the fake clock, which moves
    // only when a test advances it.
    void stopSession() {
        model->stop();
        clock->advance(SessionModel::stopWaitMs);
        QVERIFY(!model->isRunning() && !model->isStopping());
    }

private Q_SLOTS:
    void initTestCase() { clock = std::make_unique<FakeClock>(); }
    void cleanupTestCase() { clock.reset(); }

    void init() {
        TestEnv::reset();
        fx = std::make_unique<ServiceFixture>();
        fx->signIn();
        model = std::make_unique<SessionModel>(std::make_unique<FakeSessionPlatform>());
        SessionModelTestSeam(*model).questionSpeaker().setOutputs(std::make_unique<FakeClipPlayer>(),
                                                                  std::make_unique<FakeSpeechSynthesizer>());
        shown.clear();
    }
    void cleanup() {
        model.reset();
        fx.reset();
    }

    // Runs first, while the updater does not exist yet.
    void backgroundChecksRunDailyThroughTheGate() {
        // The settings and the feed's reply come before shared(), whose first call creates the
        // updater and starts a check.
        Defaults::setValue("updates.automaticChecks", true);
        serveFeed("0.0.1");
        Defaults::setValue("updates.feed",
                           fx->service().url().resolved(QUrl("/updates/latest.json")).toString());
        AppUpdater& updater = AppUpdater::shared();
        updater.setPresenter([this](const UpdateChecker::Result& result) -> QObject* {
            shown << result;
            return nullptr;
        });
        updater.followSessions(*model);
        QTRY_VERIFY(updater.canCheck());
        QCOMPARE(feedReads(), 1); // the check at start

        // One millisecond short of the interval nothing is read; the single millisecond after it
        // completes the interval and brings the second read.
        clock->advance(AppUpdater::backgroundCheckIntervalMs - 1);
        QCOMPARE(feedReads(), 1);
        clock->advance(1);
        QTRY_VERIFY(updater.canCheck());
        QCOMPARE(feedReads(), 2);

        startSession(); // the gate refuses: nothing is fetched
        QSignalSpy finished(&updater.controller(), &UpdateChecker::checkFinished);
        clock->advance(AppUpdater::backgroundCheckIntervalMs);
        // A refused check finishes inside advance(), with no network to wait for, so the spy is
        // read at once.
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.first().first().value<UpdateChecker::Result>().refused);
        QCOMPARE(feedReads(), 2);
        stopSession();

        // The updater has existed since the start of the test, so the setting has to take effect
        // on its running schedule, not only at creation.
        Defaults::setValue("updates.automaticChecks", false); // the user turned them off
        clock->advance(AppUpdater::backgroundCheckIntervalMs);
        QCOMPARE(feedReads(), 2);
        QVERIFY(shown.isEmpty()); // nothing newer was found
    }

    // News that a background check brings during an interview waits for its end.
    void backgroundNewsWaitsForTheSessionToEnd() {
        AppUpdater& updater = AppUpdater::shared();
        updater.followSessions(*model);
        updater.controller().setFeed(fx->service().url().resolved(QUrl("/updates/latest.json")));
        // The 200 ms delay lets the session start between the request and its answer: the gate has
        // let the check through, but the news arrives during the interview.
        serveFeed("99.0.0", 200);
        updater.controller().checkInBackground(); // allowed: no session runs yet
        startSession();
        QSignalSpy finished(&updater.controller(), &UpdateChecker::checkFinished);
        QVERIFY(finished.wait(3000));
        QTest::qWait(20);
        QVERIFY(shown.isEmpty());
        model->stop();
        // Shown from within stop(), before the clock has moved: the held news does not wait for
        // stopWaitMs, and the end of that wait does not show it again.
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().updateAvailable);
        QCOMPARE(shown.first().kind, Kind::background);
        clock->advance(SessionModel::stopWaitMs);
        QCOMPARE(shown.size(), 1);
    }

    void theMenuCommandChecksEvenDuringASession() {
        AppUpdater& updater = AppUpdater::shared();
        updater.followSessions(*model);
        updater.controller().setFeed(fx->service().url().resolved(QUrl("/updates/latest.json")));
        serveFeed("0.0.1", 200);
        CheckForUpdatesButton command(updater);
        QCOMPARE(command.text(), QStringLiteral("Check for Updates…"));
        QVERIFY(command.isEnabled());
        startSession();
        command.trigger();
        QVERIFY(!command.isEnabled()); // a check runs
        QTRY_VERIFY(command.isEnabled());
        QCOMPARE(shown.size(), 1); // the user asked: the answer shows at once
        QCOMPARE(shown.first().kind, Kind::userInitiated);
        QVERIFY(!shown.first().updateAvailable);
        stopSession();
        // The presenter refers to this test object, which the updater of the process outlives.
        updater.setPresenter({});
    }
};

KESTROVA_VIEW_TEST_MAIN(TestUpdateCommand)
#include "tst_updatecommand.moc"
