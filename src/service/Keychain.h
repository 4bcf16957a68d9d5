#pragma once

#include "platform/SecretStore.h"

#include <QString>
#include <optional>

// The application's items in the user's keyring, one secret per service and account.
class Keychain {
public:
    static std::optional<QString> read(const QString& account, const QString& service);
    // Writes the value into the item of that account under the application's service.
    static bool save(const QString& value, const QString& account);
    // Deletes the item; a missing item is no error.
    static void remove(const QString& account, const QString& service);

    // The store behind it: the desktop's Secret Service unless a test swaps in another
    // (nullptr restores the real one).
    static SecretStore& store();
    static void setStore(SecretStore* store);
};
