/*
 * Checks what becomes of a coroutine handed to detach(): its failure goes to the log as one line
 * or to a handler, and its callable lives as long as its task. A SharedResult serves as a gate:
 * the task stops at co_await, and complete(true) lets it run on within that very call, so the
 * tests need no event loop between releasing a task and checking what it did.
 */
#include "LogRecorder.h"
#include "TestEnv.h"

#include "model/Error.h"
#include "platform/Detach.h"
#include "platform/SharedResult.h"

#include <memory>

namespace {

enum class Failure { beforeFirstWait, afterAWait, notAnException };

// Fails the way the row says; waits on gate first when the failure comes after a wait.
QCoro::Task<int> failing(Failure failure, SharedResult<bool> gate) {
    // Both other rows stop here, notAnException included. The gate is a by-value copy that shares
    // its state with the test's, so completing the test's copy resumes this coroutine.
    if (failure != Failure::beforeFirstWait)
        co_await gate;
    // An int carries no what(), so the log line falls back to "Unknown error."
    if (failure == Failure::notAnException)
        throw 42;
    throw JsonError(QStringLiteral("The reply is not a JSON object."));
}

} // namespace

class TestDetach : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestEnv::reset(); }

    void failureIsLoggedWithItsDescription_data() {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("line");
        QTest::newRow("before its first wait")
            << Failure::beforeFirstWait << "[Kestrova] task failed: The reply is not a JSON object.";
        QTest::newRow("after a wait")
            << Failure::afterAWait << "[Kestrova] task failed: The reply is not a JSON object.";
        QTest::newRow("not a std::exception")
            << Failure::notAnException << "[Kestrova] task failed: Unknown error.";
    }
    void failureIsLoggedWithItsDescription() {
        QFETCH(Failure, failure);
        QFETCH(QString, line);
        LogRecorder logs;
        QObject owner;
        SharedResult<bool> gate;
        detach(&owner, failing(failure, gate));
        if (!gate.isDone())
            gate.complete(true);
        // Comparing the whole list also proves that nothing else was logged.
        QCOMPARE(logs.lines(), QStringList{line});
    }

    void handlerTakesTheFailureInsteadOfTheLog() {
        LogRecorder logs;
        QObject owner;
        SharedResult<bool> gate;
        QStringList handled;
        detach(&owner, failing(Failure::afterAWait, gate),
               [&](const std::exception& error) { handled << describe(error); });
        QVERIFY(handled.isEmpty());
        gate.complete(true);
        QCOMPARE(handled, QStringList{"The reply is not a JSON object."});
        QVERIFY(logs.lines().isEmpty());
    }

    void aCapturingLambdaKeepsItsCapturesUntilItsTaskEnds() {
        QObject owner;
        SharedResult<bool> gate;
        // One count belongs to this variable and one to the copy captured by the callable, hence
        // the 2 expected below.
        auto token = std::make_shared<int>(7);
        QString seen;
        detach(&owner, [token, text = QStringLiteral("kept"), gate, &seen]() -> QCoro::Task<void> {
            co_await gate;
            seen = text + QString::number(*token);
        });
        QCOMPARE(token.use_count(), 2); // the callable lives while its task waits
        gate.complete(true);
        QCOMPARE(seen, QString("kept7"));
        QCOMPARE(token.use_count(), 1); // and goes with the task's end
    }

    void nothingRunsOnceTheContextIsGone() {
        LogRecorder logs;
        auto owner = std::make_unique<QObject>();
        SharedResult<bool> gate;
        int handled = 0;
        detach(owner.get(), failing(Failure::afterAWait, gate), [&](const std::exception&) { ++handled; });
        // The task still runs to its end after this. Only its handler is dropped, and the failure
        // falls back to the log.
        owner.reset();
        gate.complete(true);
        QCOMPARE(handled, 0);
        // The failure is not lost for all that.
        QCOMPARE(logs.lines(), QStringList{"[Kestrova] task failed: The reply is not a JSON object."});

        // A task not yet started is never started.
        auto gone = std::make_unique<QObject>();
        // A QPointer turns null when its object is destroyed, so detach() below receives a null
        // context.
        QPointer<QObject> context(gone.get());
        gone.reset();
        bool started = false;
        detach(context.data(), [&started]() -> QCoro::Task<void> {
            started = true;
            co_return;
        });
        QVERIFY(!started);
    }
};

KESTROVA_TEST_MAIN(TestDetach)
#include "tst_detach.moc"
