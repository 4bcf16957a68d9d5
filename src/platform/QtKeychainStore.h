#pragma once

#include "platform/SecretStore.h"

#include <chrono>

// The desktop's keyring over the Secret Service (GNOME Keyring, or KWallet where it serves
// that interface), through QtKeychain. Never falls back to storing secrets in plain text:
// without a keyring, reads find nothing and writes fail.
//
// QtKeychain answers asynchronously. Rather than spin a nested event loop on the caller's
// thread, which would run unrelated work re-entrantly, every job runs on one keyring thread
// of its own and the caller waits for its answer, at most `timeout`. A keyring that does not
// answer in time (locked, with nobody at the unlock prompt) counts as unreachable.
class QtKeychainStore final : public SecretStore {
public:
    explicit QtKeychainStore(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::optional<QString> read(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QString& value) override;
    void remove(const QString& service, const QString& account) override;

private:
    std::chrono::milliseconds m_timeout;
};
