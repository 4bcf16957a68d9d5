/*
 * Answers a view's row and role queries from the session's current segment list, fetched anew on
 * each call. The constructor connects the session's signals once, and they alone announce row
 * changes. Both rowCount() and data() read through segments(), so they agree at any moment.
 */
#include "engine/TranscriptModel.h"

#include "engine/SessionModel.h"

TranscriptModel::TranscriptModel(const SessionModel& session, QObject* parent)
    : FollowingListModel(parent)
    , m_session(&session) {
    // The int signals share one type, so a swapped pair would still compile but mismatch the begin
    // and end row calls.
    follow(session, &SessionModel::segmentAboutToBeAppended, &SessionModel::segmentAppended,
           &SessionModel::segmentAboutToBeRemoved, &SessionModel::segmentRemoved,
           &SessionModel::segmentChanged, &SessionModel::segmentsAboutToBeReset,
           &SessionModel::segmentsReset);
}

const QList<Segment>& TranscriptModel::segments() const {
    // Static because a reference is returned, which must outlive the call.
    static const QList<Segment> none;
    return m_session ? m_session->segments() : none;
}

int TranscriptModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(segments().size());
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const {
    if (!isRow(index))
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
    QHash<int, QByteArray> names = FollowingListModel::roleNames();
    names.insert(SegmentRole, "segment");
    names.insert(SpeakerRole, "speaker");
    names.insert(IsFinalRole, "isFinal");
    names.insert(IdRole, "id");
    return names;
}
