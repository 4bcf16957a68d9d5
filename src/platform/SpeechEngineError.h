#pragma once

#include "model/Error.h"

// Why the on-machine speech engine could not start or stopped decoding.
class SpeechEngineError : public Error {
public:
    enum class Kind { modelMissing, decoderFailed, decodingFailed };

    explicit SpeechEngineError(Kind kind)
        : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString description() const override;
    // The error's domain and number, for log lines and status lines that name them.
    static QString domain();
    int code() const;
    bool operator==(const SpeechEngineError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};
