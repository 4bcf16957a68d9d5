#pragma once

#include "model/Error.h"

// The service client's error; its description is the text the user sees.
class AccountError : public Error {
public:
    enum class Kind { server, noServer, notSignedIn };

    // A refusal with the service's (or auth service's) own message, or a fixed text.
    // status is the HTTP status of the refusal, 0 when the error did not come from a reply.
    static AccountError server(QString message, int status = 0) {
        return {Kind::server, std::move(message), status};
    }
    static AccountError noServer() { return {Kind::noServer, {}, 0}; }
    static AccountError notSignedIn() { return {Kind::notSignedIn, {}, 0}; }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString description() const override;

private:
    AccountError(Kind kind, QString message, int status)
        : m_kind(kind)
        , m_message(std::move(message))
        , m_status(status) {}

    Kind m_kind;
    QString m_message;
    int m_status;
};
