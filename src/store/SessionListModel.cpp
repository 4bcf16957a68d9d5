#include "store/SessionListModel.h"

#include "store/SessionStore.h"

SessionListModel::SessionListModel(const SessionStore& store, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(&store) {
    connect(&store, &SessionStore::sessionAboutToBeInserted, this,
            [this](int row) { beginInsertRows(QModelIndex(), row, row); });
    connect(&store, &SessionStore::sessionInserted, this, [this] { endInsertRows(); });
    connect(&store, &SessionStore::sessionAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(&store, &SessionStore::sessionRemoved, this, [this] { endRemoveRows(); });
    connect(&store, &SessionStore::sessionChanged, this, [this](int row) {
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed);
    });
    connect(&store, &SessionStore::sessionsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&store, &SessionStore::sessionsReset, this, [this] { endResetModel(); });
    connect(&store, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_store = nullptr;
        endResetModel();
    });
}

const QList<SavedSession>& SessionListModel::sessions() const {
    static const QList<SavedSession> none;
    return m_store ? m_store->sessions() : none;
}

int SessionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(sessions().size());
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const SavedSession& session = sessions().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return session.title();
    case SessionRole:
        return QVariant::fromValue(session);
    case IdRole:
        return session.id;
    case StartedAtRole:
        return session.startedAt;
    case KindRole:
        return session.setup ? QVariant::fromValue(session.setup->kind) : QVariant();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> SessionListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(SessionRole, "session");
    names.insert(IdRole, "id");
    names.insert(StartedAtRole, "startedAt");
    names.insert(KindRole, "kind");
    return names;
}
