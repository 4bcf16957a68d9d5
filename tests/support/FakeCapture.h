#pragma once

#include "engine/CaptureSource.h"
#include "platform/SharedResult.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

// A capture the test plays. start() succeeds at once, fails with startError, or (with
// holdStart) waits until the test calls finishStart(); stop() during a start that waits
// makes it fail with CaptureError "stopped", as the real captures do. The test delivers
// buffers and the stop report itself, from whatever thread it likes; like a real capture,
// a stopped one delivers nothing.
class FakeCapture final : public CaptureSource {
public:
    void setHandlers(BufferHandler onBuffer, StopHandler onStop) override;
    QCoro::Task<void> start() override;
    void stop() override;

    // ---- set by the test ----
    std::exception_ptr startError;
    bool holdStart = false;

    // ---- seen by the test ----
    bool isRunning() const { return m_running; }
    bool isStarting() const { return m_pending.has_value(); }
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    int handlerChanges = 0;

    // ---- the capture's side ----
    // Ends a start that waits: with startError when set, else successfully.
    void finishStart();
    // Hands the buffer to the handler while running; false when stopped.
    bool deliver(const AudioBuffer& buffer);
    // A buffer of frames samples at rate whose level (audioLevel) is about level.
    static AudioBuffer bufferAtLevel(float level, quint32 frames = 4800, double rate = 48000);
    // The stream ends by itself while running.
    void fail(const QString& error);

private:
    std::mutex m_mutex;
    BufferHandler m_onBuffer;
    StopHandler m_onStop;
    std::atomic<bool> m_running{false};
    quint64 m_run = 0;
    std::optional<SharedResult<bool>> m_pending;
};
