/*
 * Keeps pending callbacks in a map by timer id, so cancelling a timer means removing its entry.
 */
#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <atomic>

// The system's clocks and Qt timers on the main thread.
class RealClock final : public QObject, public Clock {
public:
    RealClock();
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    TimerId schedule(qint64 ms, QObject* context, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    struct Entry {
        QPointer<QObject> context;
        // Tells a callback given no context, which runs regardless, from one whose context was
        // destroyed, which is dropped: the pointer is null in both.
        bool hasContext = false;
        std::function<void()> fn;
    };
    void fire(TimerId id);

    QElapsedTimer m_elapsed;
    QMutex m_mutex;
    QHash<TimerId, Entry> m_entries;
};
