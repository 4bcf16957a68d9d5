#pragma once

#include "model/Error.h"

// A failure reported by the sound server or by the connection to it, in the server's own
// words ("Connection refused", "Connection terminated", ...).
class PulseError : public Error {
public:
    explicit PulseError(QString text, bool cancelled = false)
        : m_text(std::move(text))
        , m_cancelled(cancelled) {}
    QString description() const override { return m_text; }
    // The request was dropped because its connection was closed on purpose.
    bool cancelled() const { return m_cancelled; }

private:
    QString m_text;
    bool m_cancelled;
};
