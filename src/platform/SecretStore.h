#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// A store of secrets keyed by service and account, like one generic-password item of a
// keychain. Used on the main thread; every call suspends its caller rather than blocking the
// thread, since a keyring may take seconds to answer (an unlock prompt on screen).
// Calls take effect in the order they were made: a removal called after a write removes
// what the write stored, however long the keyring takes over either.
// Implementations: QtKeychainStore (the desktop's Secret Service) and, in tests, an
// in-memory store.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The item's text, or absent when there is none, it is not valid UTF-8, or the store
    // cannot be reached. Throws SecretStoreError (noAnswer) when the store did not answer in
    // time: the item may well be there.
    virtual QCoro::Task<std::optional<QString>> read(QString service, QString account) = 0;
    // Writes (adds or replaces) the item; false when the store refused or cannot be reached.
    // Items are readable only while the user's session is unlocked.
    virtual QCoro::Task<bool> write(QString service, QString account, QString value) = 0;
    // Deletes the item; deleting a missing item is no error. Nothing is reported.
    virtual QCoro::Task<void> remove(QString service, QString account) = 0;
};
