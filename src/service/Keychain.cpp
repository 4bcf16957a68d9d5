/*
 * Forwards each keyring call to the store in force, looked up anew every time, so a swapped store
 * serves the next call.
 */
#include "service/Keychain.h"

#include "platform/Constants.h"
#include "platform/QtKeychainStore.h"

namespace {
// Not owned: a store set here must live until it is replaced.
SecretStore* g_override = nullptr;
}

SecretStore& Keychain::store() {
    if (g_override)
        return *g_override;
    // Built on first use, so not while an override is set.
    static QtKeychainStore real;
    return real;
}

void Keychain::setStore(SecretStore* store) {
    g_override = store;
}

QCoro::Task<std::optional<QString>> Keychain::read(QString service, QString account) {
    return store().read(std::move(service), std::move(account));
}

QCoro::Task<bool> Keychain::save(QString account, QString value) {
    return store().write(Constants::keychainService, std::move(account), std::move(value));
}

QCoro::Task<void> Keychain::remove(QString service, QString account) {
    return store().remove(std::move(service), std::move(account));
}
