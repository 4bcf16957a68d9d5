/*
 * Times the gaps between ticks of a 5 ms timer; a blocked event loop delays the next tick, which
 * lengthens the gap.
 */
#include "StallMeter.h"

StallMeter::StallMeter(QObject* parent)
    : QObject(parent) {
    m_timer.setInterval(5);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StallMeter::tick);
}

void StallMeter::start() {
    m_longest = 0;
    m_since.start();
    m_timer.start();
}

qint64 StallMeter::longestMs() const {
    // Before start() the open gap counts as 0.
    return std::max(m_longest, m_since.isValid() ? m_since.elapsed() : qint64(0));
}

void StallMeter::tick() {
    m_longest = std::max(m_longest, m_since.restart());
}
