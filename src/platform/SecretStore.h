#pragma once

#include <QString>
#include <optional>

// A store of secrets keyed by service and account, like one generic-password item of a
// keychain. Synchronous, called on the main thread. Implementations: QtKeychainStore (the
// desktop's Secret Service) and, in tests, an in-memory store.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The item's text, or absent when there is none, it is not valid UTF-8, or the store
    // cannot be reached.
    virtual std::optional<QString> read(const QString& service, const QString& account) = 0;
    // Writes (adds or replaces) the item; false when the store refused or cannot be reached.
    // Items are readable only while the user's session is unlocked.
    virtual bool write(const QString& service, const QString& account, const QString& value) = 0;
    // Deletes the item; deleting a missing item is no error. Nothing is reported.
    virtual void remove(const QString& service, const QString& account) = 0;
};
