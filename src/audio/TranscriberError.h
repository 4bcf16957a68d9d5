/*
 * Carries the cause of a failed transcriber start as a comparable value, from which description()
 * derives its text.
 */
#pragma once

#include "model/Error.h"

// Why a transcriber could not start.
class TranscriberError : public Error {
public:
    enum class Kind { unsupportedLocale, noAudioFormat };

    explicit TranscriberError(Kind kind)
        : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString description() const override;
    // Two errors are equal when their kinds match.
    bool operator==(const TranscriberError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};
