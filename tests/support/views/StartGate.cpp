/*
 * Each start records its setup and waits on the gate of that moment; finish completes that gate
 * with its answer.
 */
#include "StartGate.h"

namespace {
QCoro::Task<bool> awaitGate(SharedResult<bool> gate) {
    co_return co_await gate;
}
} // namespace

std::function<QCoro::Task<bool>(SessionSetup)> StartGate::function() {
    return [this](SessionSetup setup) {
        calls.append(setup);
        return awaitGate(m_gate);
    };
}

void StartGate::finish(bool started) {
    // The new gate is in place before the old one completes, so a start made by a resumed waiter
    // waits anew.
    SharedResult<bool> waiting = std::exchange(m_gate, SharedResult<bool>());
    waiting.complete(started);
}
