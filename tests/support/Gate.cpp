/*
 * Waiters block on a condition variable until open() sets the flag or their time is up, with the
 * flag and both counters guarded by one mutex.
 */
#include "Gate.h"

#include <chrono>

void Gate::wait() {
    std::unique_lock lock(m_mutex);
    ++m_arrivals;
    ++m_waiting;
    m_opened.wait_for(lock, std::chrono::milliseconds(m_timeoutMs), [this] { return m_open; });
    --m_waiting;
}

void Gate::open() {
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_opened.notify_all();
}

int Gate::arrivals() const {
    std::lock_guard lock(m_mutex);
    return m_arrivals;
}

int Gate::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}
