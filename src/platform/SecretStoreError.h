#pragma once

#include "model/Error.h"

#include <QString>

// Why a store of secrets could not say what it holds: what it holds is unknown, not gone.
class SecretStoreError : public Error {
public:
    enum class Kind {
        // The keyring stayed locked: its unlock prompt was cancelled, or refused the password.
        locked,
        // No keyring answers on this desktop (no Secret Service runs, or no session bus).
        unavailable,
        // The keyring answered with an error of its own (detail).
        failed,
    };

    explicit SecretStoreError(Kind kind, QString detail = {})
        : m_kind(kind)
        , m_detail(std::move(detail)) {}
    Kind kind() const { return m_kind; }
    // The keyring's own words, when it gave any.
    QString detail() const { return m_detail; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_detail;
};
