#pragma once

#include "model/FollowingListModel.h"
#include "model/Segment.h"

#include <QHash>
#include <QPointer>

class SessionModel;

// The running transcript of a session as a list model, one row per segment, oldest first,
// for the panel's transcript view. It reads through to SessionModel::segments() and keeps
// no copy: the session model's fine-grained signals move its rows. Main thread only.
class TranscriptModel : public FollowingListModel {
    Q_OBJECT

public:
    enum Role {
        // The Segment itself.
        SegmentRole = Qt::UserRole + 1,
        // The Speaker (QVariant::fromValue).
        SpeakerRole,
        // Whether the speaker's turn has ended.
        IsFinalRole,
        // The segment's QUuid.
        IdRole,
    };

    explicit TranscriptModel(const SessionModel& session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole is the segment's text.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // Empty once the session model is gone.
    const QList<Segment>& segments() const;

    QPointer<const SessionModel> m_session;
};
