/*
 * Timers carry only an id: schedule() stores the callback under it, and fire() takes the entry out
 * and runs it, or finds nothing when cancel() came first. The mutex guards the map because callers
 * may be on other threads; callbacks run on the clock's own.
 */
#include "platform/RealClock.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <limits>

namespace {
Clock* g_override = nullptr;
}

Clock& Clock::instance() {
    if (g_override)
        return *g_override;
    // Made on first use and never deleted. The first caller may be on another thread, hence the
    // move to the application's.
    static RealClock* real = [] {
        auto* clock = new RealClock;
        if (auto* app = QCoreApplication::instance())
            clock->moveToThread(app->thread());
        return clock;
    }();
    return *real;
}

void Clock::setInstance(Clock* clock) {
    g_override = clock;
}

Clock::TimerId Clock::newTimerId() {
    static std::atomic<TimerId> last{0};
    return ++last;
}

RealClock::RealClock() {
    m_elapsed.start();
}

QDateTime RealClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

qint64 RealClock::monotonicMs() const {
    return m_elapsed.elapsed();
}

Clock::TimerId RealClock::schedule(qint64 ms, QObject* context, std::function<void()> fn) {
    const TimerId id = newTimerId();
    {
        QMutexLocker lock(&m_mutex);
        m_entries.insert(id, Entry{QPointer<QObject>(context), context != nullptr, std::move(fn)});
    }
    // A negative delay becomes 0; one past 2147483647 ms (about 24.8 days) is cut to that.
    const int interval = int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
    if (QThread::currentThread() == thread()) {
        QTimer::singleShot(interval, Qt::PreciseTimer, this, [this, id] { fire(id); });
    } else {
        // A timer runs on the event loop of the thread that starts it, so the start is queued to
        // the clock's thread.
        QMetaObject::invokeMethod(
            this,
            [this, id, interval] {
                QTimer::singleShot(interval, Qt::PreciseTimer, this, [this, id] { fire(id); });
            },
            Qt::QueuedConnection);
    }
    return id;
}

void RealClock::cancel(TimerId id) {
    QMutexLocker lock(&m_mutex);
    m_entries.remove(id);
}

void RealClock::fire(TimerId id) {
    Entry entry;
    {
        // Released before the callback runs, so that it can call schedule() or cancel() without
        // deadlocking.
        QMutexLocker lock(&m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return;
        entry = std::move(it.value());
        m_entries.erase(it);
    }
    if (entry.hasContext && !entry.context)
        return;
    entry.fn();
}
