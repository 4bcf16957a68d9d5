#pragma once

#include "platform/Clock.h"

#include <QMutex>
#include <map>

// A clock that moves only when the test says so. advance() fires every callback that falls
// due, in order of due time (then of scheduling), with now() and monotonicMs() set to each
// callback's due time while it runs. Installing it makes it the process-wide clock until
// it is destroyed.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override;
    TimerId schedule(qint64 ms, QObject* context, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves both clocks forward by ms, firing what falls due on the way.
    void advance(qint64 ms);
    void advanceSeconds(double seconds) { advance(qint64(seconds * 1000.0 + 0.5)); }
    // Number of callbacks still waiting.
    int pending() const;

private:
    struct Entry {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> fn;
    };
    mutable QMutex m_mutex;
    QDateTime m_start;
    qint64 m_elapsed = 0;
    // (due, id) -> entry
    std::map<std::pair<qint64, TimerId>, Entry> m_entries;
};
