#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

// The longest time the main thread could not answer a 1-ms timer, from the meter's making
// until it is asked, in milliseconds.
class MainThreadGaps {
public:
    MainThreadGaps() {
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
        m_since.start();
        m_tick.start(1);
    }
    double longestMs() {
        note();
        return m_longest;
    }

private:
    void note() {
        m_longest = std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6 - 1.0);
        m_since.start();
    }

    QTimer m_tick;
    QElapsedTimer m_since;
    double m_longest = 0;
};
