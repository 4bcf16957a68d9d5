#pragma once

#include "platform/SecretStore.h"

#include <QString>
#include <optional>

// The application's items in the user's keyring, one secret per service and account. The
// arguments come in the order of SecretStore's: service, account, value.
class Keychain {
public:
    static std::optional<QString> read(const QString& service, const QString& account);
    // Writes the value into the item of that account under the application's service.
    static bool save(const QString& account, const QString& value);
    // Deletes the item; a missing item is no error.
    static void remove(const QString& service, const QString& account);

    // The store behind it: the desktop's Secret Service unless a test swaps in another
    // (nullptr restores the real one).
    static SecretStore& store();
    static void setStore(SecretStore* store);
};
