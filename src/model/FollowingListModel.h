#pragma once

#include <QAbstractListModel>
#include <QModelIndex>

// A list model that keeps no copy of its rows: it reads through to a list that another
// object owns, and moves its rows as that object tells each change of the list by row. The
// object emits each "about to" signal before its list changes and the other one after; a
// view then never sees the list and the rows disagree. Main thread only.
//
//   TranscriptModel::TranscriptModel(const SessionModel& session) {
//       follow(session, &SessionModel::segmentAboutToBeAppended, &SessionModel::segmentAppended, …);
//   }
class FollowingListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Rows follow the source's signals. When the source is destroyed the model is reset;
    // the derived model then reads an empty list (its QPointer to the source is null).
    template <typename Source>
    void follow(const Source& source, void (Source::*aboutToBeInserted)(int), void (Source::*inserted)(int),
                void (Source::*aboutToBeRemoved)(int), void (Source::*removed)(int),
                void (Source::*changed)(int), void (Source::*aboutToBeReset)(), void (Source::*reset)()) {
        connect(&source, aboutToBeInserted, this,
                [this](int row) { beginInsertRows(QModelIndex(), row, row); });
        connect(&source, inserted, this, [this] { endInsertRows(); });
        connect(&source, aboutToBeRemoved, this,
                [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
        connect(&source, removed, this, [this] { endRemoveRows(); });
        connect(&source, changed, this, [this](int row) {
            const QModelIndex at = index(row);
            Q_EMIT dataChanged(at, at);
        });
        connect(&source, aboutToBeReset, this, [this] { beginResetModel(); });
        connect(&source, reset, this, [this] { endResetModel(); });
        connect(&source, &QObject::destroyed, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }

    // Whether index is a row of this list; data() answers nothing for any other.
    bool isRow(const QModelIndex& index) const {
        return checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid);
    }
};
