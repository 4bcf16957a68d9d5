/*
 * Gives the test a transcriber it plays by hand: calls from the engine are only counted or noted,
 * and the event methods fire the callbacks set on the base class. Events that carry text share
 * raise(), while finish() has its own path because its callback takes no argument.
 */
#include "FakeTranscriber.h"

FakeTranscriber::FakeTranscriber(Speaker speaker, QString label)
    : m_speaker(speaker)
    , m_label(std::move(label)) {}

QCoro::Task<void> FakeTranscriber::start() {
    ++starts;
    // The start is counted even when it fails, and the stored error stays, so a second start()
    // throws again.
    if (startError)
        std::rethrow_exception(startError);
    co_return;
}

void FakeTranscriber::append(const AudioBuffer& buffer, float level) {
    ++buffers;
    // Frames add up over all buffers, two of 160 making 320, while the level keeps just the latest
    // value.
    frames += buffer.frameLength;
    lastLevel = level;
}

void FakeTranscriber::stop() {
    ++stops;
}

// The member pointer picks the callback to fire. It runs outside the lock, so a callback may raise
// a further event without blocking on m_mutex; an unset one is skipped.
void FakeTranscriber::raise(Callback LiveTranscriber::*which, const QString& text) {
    Callback callback;
    {
        // The callbacks are set before start and not changed while running; the copy keeps
        // a test that calls from several threads honest.
        std::lock_guard lock(m_mutex);
        callback = this->*which;
    }
    if (callback)
        callback(text);
}

void FakeTranscriber::partial(const QString& text) {
    raise(&LiveTranscriber::onPartial, text);
}

void FakeTranscriber::final(const QString& text) {
    raise(&LiveTranscriber::onFinal, text);
}

void FakeTranscriber::pause(const QString& text) {
    raise(&LiveTranscriber::onPause, text);
}

void FakeTranscriber::pauseRead(const QString& text) {
    raise(&LiveTranscriber::onPauseRead, text);
}

void FakeTranscriber::finish() {
    // Cleared before the callback, which therefore already sees the transcriber as no longer
    // finishing.
    finishing = false;
    std::function<void()> callback;
    {
        std::lock_guard lock(m_mutex);
        callback = onFinished;
    }
    if (callback)
        callback();
}

void FakeTranscriber::error(const QString& text) {
    raise(&LiveTranscriber::onError, text);
}
