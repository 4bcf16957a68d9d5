#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// A store of secrets keyed by service and account, like one generic-password item of a
// keychain. Used on the main thread; every call suspends its caller rather than blocking the
// thread, and waits as long as the keyring does: an unlock prompt on screen waits for the
// user. Calls take effect in the order they were made: a removal called after a write
// removes what the write stored, however long the keyring takes over either.
// Implementations: QtKeychainStore (the desktop's Secret Service) and, in tests, an
// in-memory store.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The item's text, or absent when nothing is stored (or what is stored is not UTF-8 text).
    // Throws SecretStoreError when the store could not say: it stayed locked, there is none,
    // or it failed. The item may well be there then.
    virtual QCoro::Task<std::optional<QString>> read(QString service, QString account) = 0;
    // Writes (adds or replaces) the item; false when the store refused (it stayed locked, or
    // failed) or cannot be reached. Items are readable only while the user's session is
    // unlocked.
    virtual QCoro::Task<bool> write(QString service, QString account, QString value) = 0;
    // Deletes the item; deleting a missing item is no error. Nothing is reported.
    virtual QCoro::Task<void> remove(QString service, QString account) = 0;
};
