#include "MainThread.h"

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// A chain of events, each posting the next, noting whether the condition held at each.
struct Probe {
    std::function<bool()> held;
    int left = 0;
    bool allHeld = true;

    static void post(const std::shared_ptr<Probe>& probe) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [probe] {
                // The test may have stopped waiting: what held refers to may be gone.
                if (!probe->held)
                    return;
                probe->allHeld = probe->allHeld && probe->held();
                if (--probe->left > 0)
                    post(probe);
            },
            Qt::QueuedConnection);
    }
};

} // namespace

namespace MainThread {

bool answersWhile(const std::function<bool()>& held, int turns, int timeoutMs) {
    auto probe = std::make_shared<Probe>();
    probe->held = held;
    probe->left = std::max(turns, 1);
    Probe::post(probe);
    const bool ran = QTest::qWaitFor([&probe] { return probe->left <= 0; }, timeoutMs);
    probe->held = nullptr;
    return ran && probe->allHeld;
}

} // namespace MainThread
