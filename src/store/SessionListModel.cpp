/*
 * Presents the store's sessions as rows without holding any of them. The constructor hands the
 * store's paired signals to the base class, while rowCount() and data() look at the store's
 * current list through sessions() at each call. The store therefore has to change its list between
 * the two signals of a pair.
 */
#include "store/SessionListModel.h"

#include "store/SessionStore.h"

SessionListModel::SessionListModel(const SessionStore& store, QObject* parent)
    : FollowingListModel(parent)
    , m_store(&store) {
    follow(store, &SessionStore::sessionAboutToBeInserted, &SessionStore::sessionInserted,
           &SessionStore::sessionAboutToBeRemoved, &SessionStore::sessionRemoved,
           &SessionStore::sessionChanged, &SessionStore::sessionsAboutToBeReset,
           &SessionStore::sessionsReset);
}

const QList<SessionSummary>& SessionListModel::sessions() const {
    // Static, because a reference to it is returned; the QPointer turns null when the store is
    // destroyed.
    static const QList<SessionSummary> none;
    return m_store ? m_store->sessions() : none;
}

int SessionListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(sessions().size());
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
    if (!isRow(index))
        return QVariant();
    const SessionSummary& session = sessions().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return session.title;
    case SessionRole:
        return QVariant::fromValue(session);
    case IdRole:
        return session.id;
    case StartedAtRole:
        return session.startedAt;
    case KindRole:
        return session.kind ? QVariant::fromValue(*session.kind) : QVariant();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> SessionListModel::roleNames() const {
    QHash<int, QByteArray> names = FollowingListModel::roleNames();
    names.insert(SessionRole, "session");
    names.insert(IdRole, "id");
    names.insert(StartedAtRole, "startedAt");
    names.insert(KindRole, "kind");
    return names;
}
