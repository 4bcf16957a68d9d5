#pragma once

#include "platform/SecretStore.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// The application's items in the user's keyring, one secret per service and account. The
// arguments come in the order of SecretStore's: service, account, value. Every call suspends
// its caller until the keyring has answered; calls take effect in the order they were made.
class Keychain {
public:
    static QCoro::Task<std::optional<QString>> read(QString service, QString account);
    // Writes the value into the item of that account under the application's service.
    static QCoro::Task<bool> save(QString account, QString value);
    // Deletes the item; a missing item is no error.
    static QCoro::Task<void> remove(QString service, QString account);

    // The store behind it: the desktop's Secret Service unless a test swaps in another
    // (nullptr restores the real one).
    static SecretStore& store();
    static void setStore(SecretStore* store);
};
