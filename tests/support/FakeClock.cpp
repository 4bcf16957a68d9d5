/*
 * Keeps time as a start date plus elapsed milliseconds and runs callbacks from advance(), on the
 * caller's thread. Waiting callbacks sit in a map sorted by due time and id, so the next one is at
 * the front. The mutex guards time and map but is released while a callback runs.
 */
#include "FakeClock.h"

FakeClock::FakeClock(QDateTime start)
    : m_start(std::move(start)) {
    Clock::setInstance(this);
}

FakeClock::~FakeClock() {
    Clock::setInstance(nullptr);
}

QDateTime FakeClock::now() const {
    QMutexLocker lock(&m_mutex);
    return m_start.addMSecs(m_elapsed);
}

qint64 FakeClock::monotonicMs() const {
    QMutexLocker lock(&m_mutex);
    return m_elapsed;
}

Clock::TimerId FakeClock::schedule(qint64 ms, QObject* context, std::function<void()> fn) {
    QMutexLocker lock(&m_mutex);
    const TimerId id = newTimerId();
    // A negative delay counts as zero: due now, yet run only by the next advance().
    m_entries.emplace(std::pair{m_elapsed + std::max<qint64>(ms, 0), id},
                      Entry{QPointer<QObject>(context), context != nullptr, std::move(fn)});
    return id;
}

void FakeClock::cancel(TimerId id) {
    QMutexLocker lock(&m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first.second == id) {
            m_entries.erase(it);
            return;
        }
    }
}

void FakeClock::advance(qint64 ms) {
    qint64 target;
    {
        QMutexLocker lock(&m_mutex);
        target = m_elapsed + ms;
    }
    // The front entry is looked up afresh each round, so callbacks scheduled on the way fire too:
    // advance(100) with one that repeats every 30 ms fires it at 30, 60 and 90.
    for (;;) {
        Entry entry;
        {
            QMutexLocker lock(&m_mutex);
            auto it = m_entries.begin();
            if (it == m_entries.end() || it->first.first > target)
                break;
            m_elapsed = it->first.first;
            entry = std::move(it->second);
            m_entries.erase(it);
        }
        // Skips a callback whose context object has been destroyed; hasContext tells that from one
        // scheduled without a context.
        if (entry.hasContext && !entry.context)
            continue;
        // Called without the lock, because callbacks may call now(), schedule() or cancel().
        entry.fn();
    }
    QMutexLocker lock(&m_mutex);
    m_elapsed = target;
}

int FakeClock::pending() const {
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}
