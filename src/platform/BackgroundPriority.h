#pragma once

// Lowers the scheduling priority of the calling thread to the least (nice 19), for work
// that must never take the processor from the window while it waits for its turn: where
// the processor has no other work, the thread runs as fast as ever. Failures change nothing.
void runAtBackgroundPriority();
