/*
 * Plays the part of a capture whose start, buffers and failures come from the test. A start passes
 * through an optional wait, then startError, then to running; deliver() and fail() reach the
 * handlers only while running. The mutex guards the two handlers, and the run number tells a
 * waiting start that it has been overtaken.
 */
#include "FakeCapture.h"

#include "audio/CaptureError.h"

#include <cmath>

void FakeCapture::setHandlers(BufferHandler onBuffer, StopHandler onStop) {
    std::lock_guard lock(m_mutex);
    m_onBuffer = std::move(onBuffer);
    m_onStop = std::move(onStop);
    ++handlerChanges;
}

QCoro::Task<void> FakeCapture::start() {
    ++starts;
    const quint64 run = ++m_run;
    m_running = false;
    if (holdStart) {
        SharedResult<bool> pending;
        m_pending = pending;
        const bool ok = co_await pending;
        // Fails when stop() completed the wait with false, or when another start() or stop() has
        // raised the run number since.
        if (!ok || run != m_run)
            throw CaptureError(CaptureError::Kind::stopped);
    }
    // Looked at after the wait, so a test may still set the error while the start is held.
    if (startError)
        std::rethrow_exception(startError);
    m_running = true;
}

void FakeCapture::stop() {
    ++stops;
    ++m_run;
    m_running = false;
    if (m_pending) {
        SharedResult<bool> pending = *m_pending;
        m_pending.reset();
        pending.complete(false);
    }
}

void FakeCapture::finishStart() {
    if (!m_pending)
        return;
    SharedResult<bool> pending = *m_pending;
    m_pending.reset();
    pending.complete(true);
}

bool FakeCapture::deliver(const AudioBuffer& buffer) {
    // Copied under the lock but called outside it, so the handler may itself call setHandlers()
    // without a deadlock.
    BufferHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_onBuffer;
    }
    if (!m_running || !handler)
        return false;
    handler(buffer);
    return true;
}

// Example: level 0.5 means -30 dB, an amplitude of about 0.032; level 1 gives 1.0.
AudioBuffer FakeCapture::bufferAtLevel(float level, quint32 frames, double rate) {
    // A square wave of amplitude a has an RMS of a; the level maps -60..0 dB to 0..1.
    const float amplitude = level <= 0 ? 0.0f : float(std::pow(10.0, (double(level) - 1.0) * 60.0 / 20.0));
    std::vector<float> samples(frames);
    for (quint32 i = 0; i < frames; ++i)
        samples[i] = (i % 2 == 0) ? amplitude : -amplitude;
    return AudioBuffer::mono(std::move(samples), rate);
}

void FakeCapture::fail(const QString& error) {
    StopHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_onStop;
    }
    if (!m_running || !handler)
        return;
    // Cleared before the call, so the handler finds the capture stopped and a second fail()
    // reports nothing.
    m_running = false;
    handler(error);
}
