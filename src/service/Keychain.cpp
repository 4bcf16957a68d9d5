#include "service/Keychain.h"

#include "platform/Constants.h"
#include "platform/QtKeychainStore.h"

namespace {
SecretStore* g_override = nullptr;
}

SecretStore& Keychain::store() {
    if (g_override)
        return *g_override;
    static QtKeychainStore real;
    return real;
}

void Keychain::setStore(SecretStore* store) {
    g_override = store;
}

std::optional<QString> Keychain::read(const QString& account, const QString& service) {
    return store().read(service, account);
}

bool Keychain::save(const QString& value, const QString& account) {
    return store().write(Constants::keychainService, account, value);
}

void Keychain::remove(const QString& account, const QString& service) {
    store().remove(service, account);
}
