#pragma once

#include "model/FollowingListModel.h"
#include "store/SessionSummary.h"

#include <QHash>
#include <QPointer>

class SessionStore;

// The signed-in account's saved sessions as a list model, newest first, for the home
// window's list. It reads through to SessionStore::sessions() and keeps no copy: the
// store's fine-grained signals move its rows. Main thread only.
class SessionListModel : public FollowingListModel {
    Q_OBJECT

public:
    enum Role {
        // Its SessionSummary (SessionStore::read gives the whole session).
        SessionRole = Qt::UserRole + 1,
        // Its QUuid.
        IdRole,
        // Its start, a QDateTime.
        StartedAtRole,
        // The SessionSetup::Kind it ran as (QVariant::fromValue); absent for a session saved
        // without its setup.
        KindRole,
    };

    explicit SessionListModel(const SessionStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole is the session's title (its role, else "Interview").
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // Empty once the store is gone.
    const QList<SessionSummary>& sessions() const;

    QPointer<const SessionStore> m_store;
};
