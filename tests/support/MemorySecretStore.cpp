/*
 * Reads, writes and removals first pass waitWhileHeld() and only then look at the failure switches
 * and the items, so what the test changes during a hold decides the calls that were waiting. A
 * hold is one shared result that all of them await: release() completes it with true,
 * cancelPrompt() with false.
 */
#include "MemorySecretStore.h"

#include "platform/SecretStoreError.h"

QCoro::Task<bool> MemorySecretStore::waitWhileHeld() {
    if (!m_hold)
        co_return true;
    // A copy, because release() and cancelPrompt() empty or replace m_hold while this call is
    // suspended.
    const SharedResult<bool> hold = *m_hold;
    ++m_waiting;
    const bool answered = co_await hold;
    --m_waiting;
    co_return answered;
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString service, QString account) {
    ++m_readCalls;
    const bool answered = co_await waitWhileHeld();
    if (!answered)
        throw SecretStoreError(SecretStoreError::Kind::locked);
    if (m_failure)
        throw SecretStoreError(*m_failure, QStringLiteral("the test's keyring erred"));
    co_return item(service, account);
}

QCoro::Task<bool> MemorySecretStore::write(QString service, QString account, QString value) {
    ++m_writeCalls;
    const bool answered = co_await waitWhileHeld();
    if (!answered)
        co_return false;
    // The desktop's keyring cannot keep a NUL inside a secret and refuses such a value.
    if (m_failWrites || m_failure || value.contains(QChar(u'\0')))
        co_return false;
    setItem(service, account, value);
    co_return true;
}

QCoro::Task<void> MemorySecretStore::remove(QString service, QString account) {
    const bool answered = co_await waitWhileHeld();
    if (answered && !m_failure)
        m_items.remove(Key(service, account));
}

std::optional<QString> MemorySecretStore::item(const QString& service, const QString& account) const {
    const auto it = m_items.constFind(Key(service, account));
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::setItem(const QString& service, const QString& account, const QString& value) {
    m_items.insert(Key(service, account), value);
}

void MemorySecretStore::hold() {
    if (!m_hold)
        m_hold = SharedResult<bool>();
}

void MemorySecretStore::release() {
    if (!m_hold)
        return;
    SharedResult<bool> hold = *m_hold;
    // Emptied before the completion, so that a waiter which resumes and calls the store again does
    // not find the finished hold.
    m_hold.reset();
    hold.complete(true);
}

void MemorySecretStore::cancelPrompt() {
    if (!m_hold)
        return;
    SharedResult<bool> hold = *m_hold;
    // The new hold is in place before the old one ends, so a call repeated by a resumed waiter
    // waits again.
    m_hold = SharedResult<bool>();
    hold.complete(false);
}

int MemorySecretStore::itemCount(const QString& service, const QString& account) const {
    return m_items.contains(Key(service, account)) ? 1 : 0;
}

void MemorySecretStore::clear() {
    release();
    m_items.clear();
    m_failWrites = false;
    m_failure.reset();
    // m_waiting is left alone: each released call takes itself off that count when it resumes.
    m_readCalls = 0;
    m_writeCalls = 0;
}
