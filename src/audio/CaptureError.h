#pragma once

#include "model/Error.h"

// Why a capture could not start. Failures of the sound server itself arrive as PulseError,
// in the server's own words.
class CaptureError : public Error {
public:
    enum class Kind {
        noOutputDevice, // no default output with a monitor: nothing to hear the call on
        noMicrophone,   // no default input, or only the monitor of an output
        stopped,        // stopped, or started again, before the start had finished
    };

    explicit CaptureError(Kind kind)
        : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString description() const override;
    bool operator==(const CaptureError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};
