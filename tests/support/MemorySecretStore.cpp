#include "MemorySecretStore.h"

#include <QMutexLocker>

std::optional<QString> MemorySecretStore::read(const QString& service, const QString& account) {
    QMutexLocker lock(&m_mutex);
    const auto it = m_items.constFind(Key(service, account));
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

bool MemorySecretStore::write(const QString& service, const QString& account, const QString& value) {
    QMutexLocker lock(&m_mutex);
    ++m_writeCalls;
    // The desktop's keyring cannot keep a NUL inside a secret and refuses such a value.
    if (m_failWrites || value.contains(QChar(u'\0')))
        return false;
    m_items.insert(Key(service, account), value);
    return true;
}

void MemorySecretStore::remove(const QString& service, const QString& account) {
    QMutexLocker lock(&m_mutex);
    m_items.remove(Key(service, account));
}

void MemorySecretStore::setFailWrites(bool fail) {
    QMutexLocker lock(&m_mutex);
    m_failWrites = fail;
}

bool MemorySecretStore::failWrites() const {
    QMutexLocker lock(&m_mutex);
    return m_failWrites;
}

int MemorySecretStore::itemCount(const QString& service, const QString& account) const {
    QMutexLocker lock(&m_mutex);
    return m_items.contains(Key(service, account)) ? 1 : 0;
}

int MemorySecretStore::itemCount() const {
    QMutexLocker lock(&m_mutex);
    return int(m_items.size());
}

int MemorySecretStore::writeCalls() const {
    QMutexLocker lock(&m_mutex);
    return m_writeCalls;
}

void MemorySecretStore::clear() {
    QMutexLocker lock(&m_mutex);
    m_items.clear();
    m_failWrites = false;
    m_writeCalls = 0;
}
