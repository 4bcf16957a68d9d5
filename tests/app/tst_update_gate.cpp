#include "FakeService.h"
#include "TestEnv.h"

#include "app/AppUpdater.h"
#include "app/InterviewGate.h"
#include "platform/Defaults.h"

#include <QJsonObject>
#include <QSignalSpy>

using Kind = UpdateChecker::CheckKind;

class TestUpdateGate : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    QUrl feed() const { return service->url().resolved(QUrl("/updates/latest.json")); }

private Q_SLOTS:
    void init() {
        TestEnv::reset();
        service = std::make_unique<FakeService>();
    }
    void cleanup() { service.reset(); }

    // Runs first: creating the shared updater with automatic checks on asks for one
    // background check, which the gate lets through because no session runs yet.
    void startupCheck() {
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
        int shown = 0;
        checker.setPresenter([&](const UpdateChecker::Result&) { ++shown; });
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.checkInBackground();
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.at(0).at(0).value<UpdateChecker::Result>().refused);
        checker.checkForUpdates();
        QVERIFY(finished.wait(3000));
        QCOMPARE(service->count("GET", "/updates/latest.json"), 1);
        QCOMPARE(shown, 1);
    }

    void comparesVersions_data() {
        QTest::addColumn<QString>("feedVersion");
        QTest::addColumn<bool>("available");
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
        QList<UpdateChecker::Result> shown;
        checker.setPresenter([&](const UpdateChecker::Result& r) { shown << r; });
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.checkInBackground();
        QVERIFY(finished.wait(3000));
        QCOMPARE(shown.size(), available ? 1 : 0); // a background check only shows news
        checker.checkForUpdates();
        QVERIFY(finished.wait(3000));
        QCOMPARE(shown.size(), available ? 2 : 1); // a user's check always answers
        QCOMPARE(shown.last().updateAvailable, available);
        if (available) // a plain-http page from the feed is never offered
            QCOMPARE(shown.last().downloadPage.scheme(), QString("https"));
    }

    void insecureFeedIsNotRead() {
        InterviewGate gate;
        UpdateChecker checker(QUrl("http://updates.example/latest.json"), "1.0.0", &gate);
        std::optional<UpdateChecker::Result> shown;
        checker.setPresenter([&](const UpdateChecker::Result& r) { shown = r; });
        checker.checkForUpdates();
        QVERIFY(shown && shown->error);
    }
};

KESTROVA_TEST_MAIN(TestUpdateGate)
#include "tst_update_gate.moc"
