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

std::optional<QString> Keychain::read(const QString& service, const QString& account) {
    return store().read(service, account);
}

bool Keychain::save(const QString& account, const QString& value) {
    return store().write(Constants::keychainService, account, value);
}

void Keychain::remove(const QString& service, const QString& account) {
    store().remove(service, account);
}
