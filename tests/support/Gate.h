#pragma once

#include <condition_variable>
#include <mutex>

// A gate that worker threads wait at until the test opens it: it holds a read of the folder
// or a write while the test looks at the main thread meanwhile. A wait gives up after
// timeoutMs, so that code which blocks the main thread on the held worker (the fault a test
// looks for) still comes to an end; a worker still waiting then shows that nothing waited
// for it (see MainThread::answersWhile).
class Gate {
public:
    explicit Gate(int timeoutMs = 10000)
        : m_timeoutMs(timeoutMs) {}

    // Waits until the gate is open or the time is up.
    void wait();
    void open();
    // How many waits have begun.
    int arrivals() const;
    // How many waits are under way: begun, and neither let through nor given up.
    int waiting() const;

private:
    const int m_timeoutMs;
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    int m_arrivals = 0;
    int m_waiting = 0;
};
