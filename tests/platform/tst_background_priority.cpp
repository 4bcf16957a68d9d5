#include "TestEnv.h"

#include "platform/BackgroundPriority.h"

#include <QTest>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

int niceOfThisThread() {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

} // namespace

class TestBackgroundPriority : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only the thread that asks runs at the least priority: the window's thread and the rest
    // of the program keep theirs, and threads it starts inherit it.
    void onlyTheCallingThreadYields() {
        const int mine = niceOfThisThread();
        int worker = 0;
        int started = 0;
        std::thread thread([&] {
            runAtBackgroundPriority();
            worker = niceOfThisThread();
            std::thread child([&] { started = niceOfThisThread(); });
            child.join();
        });
        thread.join();
        QCOMPARE(worker, 19);
        QCOMPARE(started, 19);
        QCOMPARE(niceOfThisThread(), mine);
        QCOMPARE(::getpriority(PRIO_PROCESS, 0), mine);
    }
};

KESTROVA_TEST_MAIN(TestBackgroundPriority)
#include "tst_background_priority.moc"
