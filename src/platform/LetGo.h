#pragma once

#include <QThreadPool>
#include <utility>

// Destroys value on a worker thread of the global pool, not on the caller's: letting go of a
// listing of thousands of sessions held the main thread for milliseconds. Only for a value
// nothing else holds but through Qt's implicit sharing, whose counts are atomic: whichever
// thread drops the last reference frees it.
template <typename T> void letGoElsewhere(T value) {
    QThreadPool::globalInstance()->start([held = std::move(value)]() mutable { T gone = std::move(held); });
}
