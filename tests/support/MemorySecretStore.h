#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QString>

// A keyring in memory, with the outcomes of the desktop's: a write adds or replaces the
// one item of its service and account, a removal of a missing item is silent. Tests can
// make writes fail (as a locked or unreachable keyring does) and look at what is stored.
// Like the real store, it refuses a value that contains a NUL character.
class MemorySecretStore final : public SecretStore {
public:
    std::optional<QString> read(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QString& value) override;
    void remove(const QString& service, const QString& account) override;

    // While set, every write returns false and changes nothing.
    void setFailWrites(bool fail);
    bool failWrites() const;

    // Items stored under this service and account: 0 or 1.
    int itemCount(const QString& service, const QString& account) const;
    // Items stored in all.
    int itemCount() const;
    // Write calls so far, the refused ones included.
    int writeCalls() const;
    // Forgets every item and resets the switch and the counter.
    void clear();

private:
    using Key = QPair<QString, QString>;
    mutable QMutex m_mutex;
    QHash<Key, QString> m_items;
    bool m_failWrites = false;
    int m_writeCalls = 0;
};
