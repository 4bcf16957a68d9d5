#pragma once

#include <QHash>
#include <QStyledItemDelegate>
#include <QUuid>

class QAbstractItemModel;
struct SessionSummary;

// One saved session in the home window's list, drawn from SessionListModel's SessionRole:
// the title (the role, else "Interview") on one line with a "Mock" badge for mock interviews,
// and under it the start, the duration and the number of suggested answers, wrapped to the
// list's width. The selected row sits on an accent mark. Texts are drawn as written.
//
// A list lays out every row again when one is inserted, so the height of each row is kept,
// by session id, until its row changes, the rows are replaced or the width changes.
class SessionRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Follows the model's changes to keep its heights right.
    SessionRow(QAbstractItemModel* model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's height at a width, for a session.
    static int heightFor(const SessionSummary& session, int width);

private:
    mutable QHash<QUuid, int> m_heights;
    mutable int m_heightsWidth = -1;
};
