#pragma once

#include <QStyledItemDelegate>

struct SavedSession;

// One saved session in the home window's list, drawn from SessionListModel's SessionRole:
// the title (the role, else "Interview") on one line with a "Mock" badge for mock interviews,
// and under it the start, the duration and the number of suggested answers, wrapped to the
// list's width. The selected row sits on an accent mark. Texts are drawn as written.
class SessionRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's height at a width, for a session.
    static int heightFor(const SavedSession& session, int width);
};
