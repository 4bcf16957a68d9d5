#pragma once

#include "model/Error.h"

// Why a store of secrets could not say what it holds.
class SecretStoreError : public Error {
public:
    // noAnswer: the keyring did not answer in time (locked, with nobody at its unlock prompt);
    // what it holds is unknown, not gone.
    enum class Kind { noAnswer };

    explicit SecretStoreError(Kind kind)
        : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    Kind m_kind;
};
