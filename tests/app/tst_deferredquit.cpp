#include "Gate.h"
#include "RunTask.h"
#include "SessionStoreTestSeam.h"
#include "ViewFixture.h"
#include "ViewTest.h"

#include "app/DeferredQuit.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "store/SessionFiles.h"
#include "store/SessionStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>

namespace {
void pump() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
} // namespace

class TestDeferredQuit : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;

    // A live session in which the interviewers have said something, so its stop saves it.
    void startSession() {
        SessionSetup live;
        live.kind = SessionSetup::Kind::live;
        fx->coach().setSetup(live);
        runTask(fx->session().start());
        QVERIFY(fx->session().isRunning());
        fx->platform().transcriber(Speaker::them)->final(QStringLiteral("Tell me about yourself"));
        pump();
    }

private Q_SLOTS:
    void init() { fx = std::make_unique<ViewFixture>(); }
    void cleanup() { fx.reset(); }

    void quitWaitsForTheSave_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("nothing runs") << "idle";
        QTest::newRow("a session runs") << "running";
        QTest::newRow("a stop is waiting for late text") << "stopping";
    }
    void quitWaitsForTheSave() {
        QFETCH(QString, state);
        SessionModel& model = fx->session();
        if (state != "idle")
            startSession();
        if (state == "stopping") {
            model.stop();
            fx->clock().advance(SessionModel::stopWaitMs / 2);
        }
        int ended = 0;
        // What the folder holds when the program ends.
        QList<SessionFiles::Entry> saved;
        DeferredQuit quit(&model, [&ended, &saved] {
            ++ended;
            saved = SessionFiles::readFolder();
        });
        quit.request();
        if (state == "idle") {
            QCOMPARE(ended, 1);
            QVERIFY(!quit.isPending());
            return;
        }
        QCOMPARE(ended, 0);
        QVERIFY(quit.isPending());
        QVERIFY(!model.isRunning());
        quit.request(); // a second request changes nothing
        QVERIFY(SessionFiles::readFolder().isEmpty());
        fx->clock().advance(SessionModel::stopWaitMs);
        // The file is written on the store's own thread; the program ends once it is.
        QTRY_COMPARE(ended, 1);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().session.turns.first().text, QStringLiteral("Tell me about yourself"));
        QTest::qWait(10);
        QCOMPARE(ended, 1);
    }

    // However long the session's file takes to write, the program ends only once it is
    // written.
    void quitWaitsForTheWrite() {
        startSession();
        SessionStoreTestSeam seam(SessionStore::shared());
        const auto gate = std::make_shared<Gate>();
        seam.holdWrites(gate);
        int ended = 0;
        QList<SessionFiles::Entry> saved;
        DeferredQuit quit(&fx->session(), [&ended, &saved] {
            ++ended;
            saved = SessionFiles::readFolder();
        });
        quit.request();
        fx->clock().advance(SessionModel::stopWaitMs);
        QTRY_COMPARE(gate->arrivals(), 1);
        pump();
        QCOMPARE(ended, 0);
        QVERIFY(quit.isPending());
        gate->open();
        QTRY_COMPARE(ended, 1);
        QCOMPARE(saved.size(), 1);
    }

    // A start while the program quits (here its session's write is held) is the next running
    // program: the quitting one stops taking hand-overs and lets go of its claim at once,
    // rather than taking a link it would drop.
    void aStartDuringTheQuitIsTheNextProgram() {
        QTemporaryDir folder;
        SingleInstance running(folder.filePath("kestrova.socket"));
        QCOMPARE(running.claim({"kestrova"}), SingleInstance::Claim::primary);
        QSignalSpy handedOver(&running, &SingleInstance::argumentsReceived);
        startSession();
        SessionStoreTestSeam seam(SessionStore::shared());
        const auto gate = std::make_shared<Gate>();
        seam.holdWrites(gate);
        int ended = 0;
        DeferredQuit quit(&fx->session(), [&ended] { ++ended; });
        // As the program's start joins them.
        connect(&quit, &DeferredQuit::quitting, &running, &SingleInstance::letGo);
        quit.request();
        fx->clock().advance(SessionModel::stopWaitMs);
        QTRY_COMPARE(gate->arrivals(), 1);
        QVERIFY(quit.isPending());

        SingleInstance next(folder.filePath("kestrova.socket"));
        QCOMPARE(next.claim({"kestrova", "kestrova://mock"}), SingleInstance::Claim::primary);
        pump();
        QCOMPARE(handedOver.count(), 0);
        QCOMPARE(ended, 0);
        gate->open();
        QTRY_COMPARE(ended, 1);
        // The quitting program's end leaves the next one's socket alone.
        QCOMPARE(next.listeningPaths(), QStringList{folder.filePath("kestrova.socket")});
        QVERIFY(QFileInfo::exists(folder.filePath("kestrova.socket")));
    }

    // Before the engine exists, or after it has gone, nothing holds a quit up.
    void withoutAnEngineTheProgramEnds() {
        int ended = 0;
        DeferredQuit quit(nullptr, [&ended] { ++ended; });
        quit.request();
        QCOMPARE(ended, 1);
    }

    void terminationSignalsBecomeRequests_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void terminationSignalsBecomeRequests() {
        QFETCH(int, signal);
        QuitSignals watcher;
        QSignalSpy requested(&watcher, &QuitSignals::quitRequested);
        QVERIFY(::raise(signal) == 0);
        QVERIFY(requested.wait(2000));
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().first().toInt(), signal);
    }
};

KESTROVA_VIEW_TEST_MAIN(TestDeferredQuit)
#include "tst_deferredquit.moc"
