#pragma once

#include "platform/SecretStore.h"
#include "platform/SharedResult.h"

#include <chrono>
#include <optional>

// The desktop's keyring over the Secret Service (GNOME Keyring, or KWallet where it serves
// that interface), through QtKeychain. Never falls back to storing secrets in plain text:
// without a keyring, reads find nothing and writes fail.
//
// QtKeychain's jobs run on the caller's (main) thread and answer through its event loop,
// which must be Qt's GLib one (Qt's default on Linux) for libsecret's answers to arrive.
// A keyring that does not answer within `timeout` (locked, with nobody at the unlock
// prompt) ends the call: a read fails with SecretStoreError (noAnswer), a write fails. The
// keyring's own queue keeps the call, and later calls wait behind it there until the keyring
// answers it (the user unlocks it).
class QtKeychainStore final : public SecretStore {
public:
    explicit QtKeychainStore(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    QCoro::Task<std::optional<QString>> read(QString service, QString account) override;
    QCoro::Task<bool> write(QString service, QString account, QString value) override;
    QCoro::Task<void> remove(QString service, QString account) override;

private:
    // A call's place in line: it starts once the call before it has ended, and ends by
    // completing `done`.
    struct Turn {
        std::optional<SharedResult<bool>> previous;
        SharedResult<bool> done;
    };
    Turn takeTurn();

    std::chrono::milliseconds m_timeout;
    std::optional<SharedResult<bool>> m_lastCall;
};
