#pragma once

#include "model/Error.h"

// A failure of the answer source: a refused reply, an error the service reported in the
// middle of an answer, or an answer that was cut off. Its description is the message.
class ProviderError : public Error {
public:
    enum class Kind { http };

    // Every error the service-backed source raises carries code 0.
    static ProviderError http(int code, QString message) { return {Kind::http, code, std::move(message)}; }

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    QString message() const { return m_message; }
    QString description() const override { return m_message; }

private:
    ProviderError(Kind kind, int code, QString message)
        : m_kind(kind)
        , m_code(code)
        , m_message(std::move(message)) {}

    Kind m_kind;
    int m_code;
    QString m_message;
};
