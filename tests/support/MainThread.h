#pragma once

#include <functional>

// Whether the main thread is free while something slow is held, told by what it does, not by
// the clock: a test holds the slow part (a Gate, a held keyring) and asks whether the main
// thread goes on answering events meanwhile. Code that waits on the held part answers only
// once it was let go, so the condition no longer holds by then. Holds on a busy machine.
namespace MainThread {

// Posts an event to the main thread's queue that posts the next one, `turns` times, and
// spins the event loop until the last has run (or timeoutMs of real time, a generous bound
// that only a hang reaches); true when every one of them ran while `held` was true. Call it
// on the main thread.
bool answersWhile(const std::function<bool()>& held, int turns = 3, int timeoutMs = 60000);

} // namespace MainThread
