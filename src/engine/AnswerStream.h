#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>

// One suggested answer as it arrives: text chunks, then exactly one end, finished() or
// failed(). A provider returns it with the work already under way; signals come on the main
// thread, and never before the provider's stream() has returned, so connecting right after
// the call misses nothing. Chunks are handed on as they arrive (no buffering, nothing
// dropped); each chunk is one word with the white-space character that ended it, and only
// the last chunk may lack one, so joining the chunks in order gives the answer text exactly.
//
// Consuming it (the owner keeps the stream in a std::unique_ptr):
//
//     m_stream = provider.stream(request);
//     connect(m_stream.get(), &AnswerStream::word, this, &Coach::appendWord);
//     connect(m_stream.get(), &AnswerStream::finished, this, &Coach::answerDone);
//     connect(m_stream.get(), &AnswerStream::failed, this, &Coach::answerFailed);
//
// Cancelling: m_stream.reset(), or cancel(). The request is aborted at once and nothing
// more is emitted, neither chunks already on their way nor an error; cancelling is silent
// and never fails. Both are safe from inside the stream's own slots. The texts are plain
// text: whoever shows them must not interpret them as markup.
//
// Producers (providers, and fakes in tests) drive it with deliver(), finish() and fail(),
// and hand it a canceller that stops their work.
class AnswerStream : public QObject {
    Q_OBJECT

public:
    enum class State { running, finished, failed, cancelled };

    explicit AnswerStream(QObject* parent = nullptr);
    // Dropping a running stream cancels it.
    ~AnswerStream() override;

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::running; }
    bool isCancelled() const { return m_state == State::cancelled; }
    // The error the stream failed with (its description went out with failed()), to tell
    // the kinds apart: ProviderError, AccountError, NetworkError.
    std::exception_ptr error() const { return m_error; }

    // Stops the work and silences the stream; nothing happens once it has ended.
    void cancel();

    // --- producer side ---
    // What stops the producer's work; called at most once, by cancel() or the destructor.
    void setCanceller(std::function<void()> canceller) { m_canceller = std::move(canceller); }
    // Each of these is ignored once the stream has ended or was cancelled. The receivers may
    // delete the stream while the signal is delivered: producers hold a QPointer to it and
    // check it after every call.
    void deliver(const QString& chunk);
    void finish();
    void fail(std::exception_ptr error);

Q_SIGNALS:
    void word(const QString& chunk);
    void finished();
    // The error's user-facing description; error() holds the error itself.
    void failed(const QString& description);

private:
    State m_state = State::running;
    std::exception_ptr m_error;
    std::function<void()> m_canceller;
};
