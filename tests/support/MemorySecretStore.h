#pragma once

#include "platform/SecretStore.h"
#include "platform/SecretStoreError.h"
#include "platform/SharedResult.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <optional>

// A keyring in memory, with the outcomes of the desktop's: a write adds or replaces the
// one item of its service and account, a removal of a missing item is silent. Calls answer
// at once, unless the test holds the keyring: then they wait, in order, until it is
// released (the user unlocks it, however late) or its prompt is cancelled, as they do while
// a locked keyring shows its unlock prompt. Tests can also make writes fail, make reads fail
// as a keyring that errs does, take the keyring away, and look at what is stored.
// Like the real store, it refuses a value that contains a NUL character. Main thread only.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString account) override;
    QCoro::Task<bool> write(QString service, QString account, QString value) override;
    QCoro::Task<void> remove(QString service, QString account) override;

    // The item as stored, looked at (or put there) directly, as another program could.
    std::optional<QString> item(const QString& service, const QString& account) const;
    void setItem(const QString& service, const QString& account, const QString& value);

    // From hold() to release(), every call waits; release() answers them in order.
    void hold();
    void release();
    // Ends the calls waiting for release() as closing the unlock prompt does: reads fail with
    // SecretStoreError (locked), writes fail, removals remove nothing. The keyring stays held:
    // later calls wait again.
    void cancelPrompt();
    // Calls waiting for release().
    int waitingCalls() const { return m_waiting; }

    // While set, every write returns false and changes nothing.
    void setFailWrites(bool fail) { m_failWrites = fail; }
    bool failWrites() const { return m_failWrites; }
    // While set, every read fails with it, every write fails and removals remove nothing:
    // unavailable is a desktop without a keyring, failed one whose keyring errs.
    void setFailure(std::optional<SecretStoreError::Kind> failure) { m_failure = failure; }

    // Items stored under this service and account: 0 or 1.
    int itemCount(const QString& service, const QString& account) const;
    // Items stored in all.
    int itemCount() const { return int(m_items.size()); }
    // Calls so far, refused writes and calls still waiting included.
    int readCalls() const { return m_readCalls; }
    int writeCalls() const { return m_writeCalls; }
    // Forgets every item, releases a hold and resets the switch and the counters.
    void clear();

private:
    using Key = QPair<QString, QString>;
    // False when the wait ended by timeOut().
    QCoro::Task<bool> waitWhileHeld();

    QHash<Key, QString> m_items;
    std::optional<SharedResult<bool>> m_hold;
    int m_waiting = 0;
    bool m_failWrites = false;
    std::optional<SecretStoreError::Kind> m_failure;
    int m_readCalls = 0;
    int m_writeCalls = 0;
};
