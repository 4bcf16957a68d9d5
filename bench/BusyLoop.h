#pragma once

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>

// A thread that spins at the ordinary priority on the core the main thread runs on, while it
// lives (when `on`).
class BusyLoop {
public:
    explicit BusyLoop(bool on) {
        if (!on)
            return;
        const int core = ::sched_getcpu();
        m_thread = std::thread([this] {
            while (!m_stop.load(std::memory_order_relaxed)) {
            }
        });
        if (core >= 0) {
            cpu_set_t cores;
            CPU_ZERO(&cores);
            CPU_SET(core, &cores);
            ::pthread_setaffinity_np(m_thread.native_handle(), sizeof(cores), &cores);
        }
    }
    ~BusyLoop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    BusyLoop(const BusyLoop&) = delete;
    BusyLoop& operator=(const BusyLoop&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
