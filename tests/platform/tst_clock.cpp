#include "FakeClock.h"
#include "TestEnv.h"

#include <QCoroTask>

class TestClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firesInDueOrderAndSetsTime() {
        FakeClock clock;
        QStringList fired;
        QList<qint64> at;
        clock.schedule(300, nullptr, [&] {
            fired << "b";
            at << clock.monotonicMs();
        });
        clock.schedule(100, nullptr, [&] {
            fired << "a";
            at << clock.monotonicMs();
        });
        const auto cancelled = clock.schedule(200, nullptr, [&] { fired << "x"; });
        clock.cancel(cancelled);
        clock.advance(299);
        QCOMPARE(fired, QStringList{"a"});
        clock.advance(1);
        QCOMPARE(fired, (QStringList{"a", "b"}));
        QCOMPARE(at, (QList<qint64>{100, 300}));
        QCOMPARE(clock.now(), QDateTime(QDate(2026, 3, 14), QTime(9, 0, 0, 300), Qt::UTC));
    }

    void skipsCallbacksOfDestroyedContext() {
        FakeClock clock;
        bool fired = false;
        auto* context = new QObject;
        clock.schedule(10, context, [&] { fired = true; });
        delete context;
        clock.advance(10);
        QVERIFY(!fired);
    }

    // An object that outlives one clock (a request made under a test's fake clock, ended
    // under the next one's) cancels its timer on the clock there is then: that never takes
    // another timer of the new clock with it. The panel's placement was lost so.
    void aTimerOfAnEarlierClockCancelsNothingOfTheNext() {
        Clock::TimerId earlier = 0;
        {
            FakeClock first;
            earlier = Clock::instance().schedule(10, nullptr, [] {});
        }
        FakeClock second;
        bool fired = false;
        Clock::instance().schedule(10, nullptr, [&] { fired = true; });
        Clock::instance().cancel(earlier);
        second.advance(10);
        QVERIFY(fired);
    }

    void delayResumesCoroutine() {
        FakeClock clock;
        int stage = 0;
        // A named closure: a coroutine lambda reads its captures through the closure, which
        // must outlive the coroutine.
        auto run = [&stage]() -> QCoro::Task<void> {
            stage = 1;
            co_await Clock::instance().delay(1500);
            stage = 2;
        };
        QCoro::Task<void> task = run();
        QCOMPARE(stage, 1);
        clock.advance(1499);
        QCOMPARE(stage, 1);
        clock.advance(1);
        QCOMPARE(stage, 2);
        QVERIFY(task.isReady());
    }

    void realClockDelay() {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor([]() -> QCoro::Task<void> { co_await Clock::instance().delay(20); }());
        QVERIFY(timer.elapsed() >= 15);
    }
};

KESTROVA_TEST_MAIN(TestClock)
#include "tst_clock.moc"
