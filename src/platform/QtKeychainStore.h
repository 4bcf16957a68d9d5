#pragma once

#include "platform/SecretStore.h"
#include "platform/SharedResult.h"

#include <optional>

// The desktop's keyring over the Secret Service (GNOME Keyring, or KWallet where it serves
// that interface), through QtKeychain. Never falls back to storing secrets in plain text:
// without a keyring, reads fail with SecretStoreError (unavailable) and writes fail.
//
// QtKeychain's jobs run on the caller's (main) thread and answer through its event loop,
// which must be Qt's GLib one (Qt's default on Linux) for libsecret's answers to arrive.
// A call waits as long as the keyring does: a locked keyring shows its unlock prompt, and
// the call ends when the user unlocks it (the answer) or closes the prompt (a read fails with
// SecretStoreError (locked), a write fails). How long to wait before saying so is the
// caller's to decide; the keyring runs its calls one after another.
class QtKeychainStore final : public SecretStore {
public:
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

    std::optional<SharedResult<bool>> m_lastCall;
};
