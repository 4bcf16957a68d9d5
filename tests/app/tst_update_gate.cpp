/*
 * Runs update checks against a fake service and judges them by the feed requests counted there,
 * the finish signals and the results handed over for the user. The tests up to the shell's wiring,
 * apart from startupCheck, build their own gate and checker. The others use the one updater of the
 * process, which keeps its presenter and feed from test to test, so those that set a presenter
 * take it back before their result list goes. Qt Test runs the slots in the order they are
 * declared, which startupCheck relies on.
 */
#include "FakeClock.h"
#include "FakeService.h"
#include "FakeSessionPlatform.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "TestEnv.h"

#include "app/AppUpdater.h"
#include "app/InterviewGate.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "platform/Defaults.h"
#include "service/Account.h"

#include <QJsonObject>
#include <QSignalSpy>

using Kind = UpdateChecker::CheckKind;

namespace {
// Every result the checker hands over for the user, in order.
class Shown {
public:
    // The connection has no context object, so it lasts until the checker is destroyed and keeps
    // pointing at this object. A Shown therefore has to stay where it was made, and no result may
    // arrive after it is gone.
    explicit Shown(UpdateChecker& checker) {
        QObject::connect(&checker, &UpdateChecker::resultForUser,
                         [this](const UpdateChecker::Result& result) { results << result; });
    }
    QList<UpdateChecker::Result> results;
};

// One signed-in request, with which a test makes the account meet a 426. It goes through the
// shared account because that is the object the updater is told to answer; errorOf runs it and
// gives the text of the failure.
QCoro::Task<QByteArray> getProfile() {
    Account& account = Account::shared();
    const QString path = QStringLiteral("api/profile");
    ServiceRequest request = co_await account.authorizedRequest(path, "GET");
    co_return co_await account.send(std::move(request));
}
} // namespace

class TestUpdateGate : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    QUrl feed() const { return service->url().resolved(QUrl("/updates/latest.json")); }

    // The process's updater as the shell wires it, reading its feed from the fixture's
    // service and showing its outcomes in shown (until the test hands the presenter back).
    static AppUpdater& sharedUpdater(ServiceFixture& fx, QList<UpdateChecker::Result>& shown,
                                     FakeReply feedReply) {
        AppUpdater& updater = AppUpdater::shared();
        // The presenter keeps a reference to the caller's list while the updater outlives the
        // test, so the caller has to call setPresenter({}) before the list goes out of scope.
        // Returning nullptr means that there is no window whose lifetime would hold back a later
        // check.
        updater.setPresenter([&shown](const UpdateChecker::Result& result) -> QObject* {
            shown << result;
            return nullptr;
        });
        updater.answerUpdateRequests(Account::shared());
        fx.service().on("GET", "/updates/latest.json", std::move(feedReply));
        updater.controller().setFeed(fx.service().url().resolved(QUrl("/updates/latest.json")));
        return updater;
    }

private Q_SLOTS:
    void init() {
        TestEnv::reset();
        service = std::make_unique<FakeService>();
    }
    void cleanup() { service.reset(); }

    // Runs first: creating the shared updater with automatic checks on asks for one
    // background check, which the gate lets through because no session runs yet.
    void startupCheck() {
        // The settings and the feed's reply have to be in place before shared() is first called,
        // because the check starts while the updater is being created.
        Defaults::setValue("updates.automaticChecks", true);
        service->on("GET", "/updates/latest.json", FakeReply::json(200, QJsonObject{{"version", "0.0.1"}}));
        Defaults::setValue("updates.feed", feed().toString());
        AppUpdater& updater = AppUpdater::shared();
        QVERIFY(!updater.canCheck()); // the startup check is running
        QSignalSpy canCheck(&updater, &AppUpdater::canCheckChanged);
        QVERIFY(canCheck.wait(3000));
        QVERIFY(updater.canCheck());
        QCOMPARE(service->count("GET", "/updates/latest.json"), 1);
        QVERIFY(!updater.gate().interviewRunning);
    }

    void gateDecisions_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("refused");
        QTest::newRow("background during a session") << true << Kind::background << true;
        QTest::newRow("user check during a session") << true << Kind::userInitiated << false;
        QTest::newRow("probe during a session") << true << Kind::probe << false;
        QTest::newRow("background after the session") << false << Kind::background << false;
    }
    void gateDecisions() {
        QFETCH(bool, running);
        QFETCH(Kind, kind);
        QFETCH(bool, refused);
        InterviewGate gate;
        gate.interviewRunning = running;
        // The gate allows a check by returning and refuses it by throwing. Each path asserts the
        // opposite value of refused, so a wrong refusal fails as surely as a missing one.
        try {
            gate.mayPerformUpdateCheck(kind);
            QVERIFY(!refused);
        } catch (const UpdateChecker::Refusal& refusal) {
            QVERIFY(refused);
            QCOMPARE(refusal.domain(), QString("Kestrova"));
            QCOMPARE(refusal.code(), 1);
            QCOMPARE(refusal.description(), QString("Interview in progress"));
        }
    }

    void refusedCheckFetchesNothing() {
        InterviewGate gate;
        gate.interviewRunning = true;
        UpdateChecker checker(feed(), "1.0.0", &gate);
        Shown shown(checker);
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.checkInBackground();
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.at(0).at(0).value<UpdateChecker::Result>().refused);
        checker.checkForUpdates();
        QVERIFY(finished.wait(3000));
        // The count covers both checks, so one request, the user's, means that the refused check
        // sent none. Likewise the single result is the user's: a refusal in the background is not
        // handed over.
        QCOMPARE(service->count("GET", "/updates/latest.json"), 1);
        QCOMPARE(shown.results.size(), 1);
    }

    void comparesVersions_data() {
        QTest::addColumn<QString>("feedVersion");
        QTest::addColumn<bool>("available");
        // Parts compare as numbers: 10 is above 2, although as text 1.10.0 sorts before 1.2.0.
        QTest::newRow("newer") << "1.10.0" << true;
        QTest::newRow("same") << "1.2.0" << false;
        QTest::newRow("older") << "1.1.9" << false;
    }
    void comparesVersions() {
        QFETCH(QString, feedVersion);
        QFETCH(bool, available);
        service->on("GET", "/updates/latest.json",
                    FakeReply::json(
                        200, QJsonObject{{"version", feedVersion}, {"url", "http://insecure.example/dl"}}));
        InterviewGate gate;
        UpdateChecker checker(feed(), "1.2.0", &gate);
        Shown presented(checker);
        const QList<UpdateChecker::Result>& shown = presented.results;
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.checkInBackground();
        QVERIFY(finished.wait(3000));
        // With 1.10.0 the list holds 1 result here and 2 after the user's check; with 1.2.0 or
        // 1.1.9 it holds 0 and then 1. Each wait() needs a new finish signal, so the second cannot
        // be satisfied by the first check's.
        QCOMPARE(shown.size(), available ? 1 : 0); // a background check only shows news
        checker.checkForUpdates();
        QVERIFY(finished.wait(3000));
        QCOMPARE(shown.size(), available ? 2 : 1); // a user's check always answers
        QCOMPARE(shown.last().updateAvailable, available);
        if (available) // a plain-http page from the feed is never offered
            QCOMPARE(shown.last().downloadPage.scheme(), QString("https"));
    }

    // The user's check arriving while a background check runs is not dropped: it takes that
    // check over, and its outcome is shown, once.
    void userCheckTakesOverARunningOne() {
        service->on("GET", "/updates/latest.json",
                    FakeReply::json(200, QJsonObject{{"version", "1.0.0"}}).delayed(300));
        InterviewGate gate;
        UpdateChecker checker(feed(), "1.0.0", &gate);
        Shown shown(checker);
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.checkInBackground();
        QVERIFY(!checker.canCheckForUpdates());
        checker.checkForUpdates();
        checker.checkForUpdates();
        QVERIFY(finished.wait(3000));
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(service->count("GET", "/updates/latest.json"), 1);
        QCOMPARE(shown.results.size(), 1);
        // The same check now carries the user's kind, which is why a result without news is shown
        // at all; as a background check it would have stayed silent.
        QCOMPARE(shown.results.at(0).kind, Kind::userInitiated);
        QVERIFY(!shown.results.at(0).updateAvailable);
    }

    void failedFeedSaysWhy() {
        service->on("GET", "/updates/latest.json", FakeReply::json(503, QJsonObject{}));
        InterviewGate gate;
        UpdateChecker checker(feed(), "1.0.0", &gate);
        Shown shown(checker);
        checker.checkForUpdates();
        QTRY_COMPARE(shown.results.size(), 1);
        QCOMPARE(shown.results.at(0).error, std::optional<QString>("Server error 503."));
    }

    void insecureFeedIsNotRead() {
        InterviewGate gate;
        UpdateChecker checker(QUrl("http://updates.example/latest.json"), "1.0.0", &gate);
        Shown shown(checker);
        checker.checkForUpdates();
        // The list is read without running the event loop, so the result has to be there as soon
        // as checkForUpdates() returns: the plain-http address is turned down before any reply
        // could come.
        QCOMPARE(shown.results.size(), 1);
        QVERIFY(shown.results.last().error);
    }

    // ---- the shell's wiring ----

    void aRunningSessionClosesTheGate() {
        // Made before the model and destroyed after it, since the model's wait after stop() runs
        // on this clock.
        FakeClock clock;
        ServiceFixture fx;
        fx.signIn();
        AppUpdater& updater = AppUpdater::shared();
        {
            SessionModel model(std::make_unique<FakeSessionPlatform>());
            updater.followSessions(model);
            SessionSetup live;
            live.kind = SessionSetup::Kind::live;
            model.coach().setSetup(live);
            runTask(model.start());
            QVERIFY(model.isRunning());
            QVERIFY(updater.gate().interviewRunning);
            model.stop();
            clock.advance(SessionModel::stopWaitMs);
            QVERIFY(!model.isRunning());
            QVERIFY(!updater.gate().interviewRunning);

            // Started again and not stopped, so that the end of this block destroys the model in
            // the middle of a session.
            runTask(model.start());
            QVERIFY(updater.gate().interviewRunning);
        }
        // A model that goes away ends its sessions with it.
        QVERIFY(!updater.gate().interviewRunning);
    }

    void upgradeRequiredStartsOneUserCheck() {
        ServiceFixture fx;
        fx.signIn();
        QList<UpdateChecker::Result> shown;
        AppUpdater& updater =
            sharedUpdater(fx, shown, FakeReply::json(200, QJsonObject{{"version", "0.0.1"}}));
        updater.answerUpdateRequests(Account::shared()); // wired twice, still one check
        QSignalSpy started(&updater.controller(), &UpdateChecker::checkStarted);
        fx.service().enqueue("GET", "/api/profile", FakeReply::raw(426, "upgrade"));
        QCOMPARE(errorOf(getProfile()), QString("Server error 426."));
        // wait() counts only signals emitted after it is called, so the check has to start from
        // the event loop once the profile call has failed, not during it.
        QVERIFY(started.wait(2000));
        QTest::qWait(50);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0).at(0).value<UpdateChecker::CheckKind>(),
                 UpdateChecker::CheckKind::userInitiated);
        QTRY_COMPARE(shown.size(), 1); // and the user sees its outcome
        // The presenter refers to shown, which is about to be destroyed, while the shared updater
        // lives on.
        updater.setPresenter({});
    }

    // A refresh whose every call meets a 426, some while the check runs, some while its
    // result is on screen: the user sees one check. Once they close it, a new 426 asks again.
    void upgradeRequiredBurstShowsOneCheck() {
        ServiceFixture fx;
        fx.signIn();
        QList<UpdateChecker::Result> shown;
        // Stands for the window that shows the result. The presenter returns it, and as long as it
        // exists the updater treats the result as still on screen.
        auto window = std::make_unique<QObject>();
        AppUpdater& updater = AppUpdater::shared();
        updater.setPresenter([&shown, &window](const UpdateChecker::Result& result) -> QObject* {
            shown << result;
            return window.get();
        });
        updater.answerUpdateRequests(Account::shared());
        fx.service().on("GET", "/updates/latest.json",
                        FakeReply::json(200, QJsonObject{{"version", "0.0.1"}}).delayed(100));
        updater.controller().setFeed(fx.service().url().resolved(QUrl("/updates/latest.json")));
        fx.service().on("GET", "/api/profile", FakeReply::raw(426, "upgrade"));

        QCOMPARE(errorOf(getProfile()), QString("Server error 426."));
        QCOMPARE(errorOf(getProfile()), QString("Server error 426.")); // while the check runs
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(errorOf(getProfile()), QString("Server error 426.")); // its result is on screen
        // Three times the feed's delay, so a second check started by the last 426 would have
        // fetched and shown its result by now.
        QTest::qWait(300);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(fx.service().count("GET", "/updates/latest.json"), 1);

        window.reset(); // the user closed it
        QCOMPARE(errorOf(getProfile()), QString("Server error 426."));
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(fx.service().count("GET", "/updates/latest.json"), 2);
        updater.setPresenter({});
    }

    // The startup check is often still running when the first requests meet a 426.
    void upgradeRequiredDuringABackgroundCheckIsShown() {
        ServiceFixture fx;
        fx.signIn();
        QList<UpdateChecker::Result> shown;
        AppUpdater& updater =
            sharedUpdater(fx, shown, FakeReply::json(200, QJsonObject{{"version", "0.0.1"}}).delayed(300));
        updater.controller().checkInBackground();
        QVERIFY(!updater.controller().canCheckForUpdates());
        fx.service().enqueue("GET", "/api/profile", FakeReply::raw(426, "upgrade"));
        QCOMPARE(errorOf(getProfile()), QString("Server error 426."));
        // Version 0.0.1 is no news, so the background check alone would show nothing: a result
        // here proves that the 426 made it the user's check. The single feed request shows that it
        // was taken over, not repeated.
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).kind, Kind::userInitiated);
        QCOMPARE(fx.service().count("GET", "/updates/latest.json"), 1);
        updater.setPresenter({});
    }
};

KESTROVA_TEST_MAIN(TestUpdateGate)
#include "tst_update_gate.moc"
