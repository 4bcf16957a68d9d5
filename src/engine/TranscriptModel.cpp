#include "engine/TranscriptModel.h"

#include "engine/SessionModel.h"

TranscriptModel::TranscriptModel(const SessionModel& session, QObject* parent)
    : QAbstractListModel(parent)
    , m_session(&session) {
    connect(&session, &SessionModel::segmentAboutToBeAppended, this,
            [this](int index) { beginInsertRows(QModelIndex(), index, index); });
    connect(&session, &SessionModel::segmentAppended, this, [this] { endInsertRows(); });
    connect(&session, &SessionModel::segmentChanged, this, [this](int index) {
        const QModelIndex changed = this->index(index);
        Q_EMIT dataChanged(changed, changed);
    });
    connect(&session, &SessionModel::segmentAboutToBeRemoved, this,
            [this](int index) { beginRemoveRows(QModelIndex(), index, index); });
    connect(&session, &SessionModel::segmentRemoved, this, [this] { endRemoveRows(); });
    connect(&session, &SessionModel::segmentsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&session, &SessionModel::segmentsReset, this, [this] { endResetModel(); });
    connect(&session, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_session = nullptr;
        endResetModel();
    });
}

const QList<Segment>& TranscriptModel::segments() const {
    static const QList<Segment> none;
    return m_session ? m_session->segments() : none;
}

int TranscriptModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(segments().size());
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Segment& segment = segments().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return segment.text;
    case SegmentRole:
        return QVariant::fromValue(segment);
    case SpeakerRole:
        return QVariant::fromValue(segment.speaker);
    case IsFinalRole:
        return segment.isFinal;
    case IdRole:
        return segment.id;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(SegmentRole, "segment");
    names.insert(SpeakerRole, "speaker");
    names.insert(IsFinalRole, "isFinal");
    names.insert(IdRole, "id");
    return names;
}
