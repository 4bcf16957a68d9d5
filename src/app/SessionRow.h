#pragma once

#include <QHash>
#include <QStyledItemDelegate>
#include <QUuid>
#include <memory>

class QAbstractItemModel;
class WrapLines;
struct SessionSummary;

// One saved session in the home window's list, drawn from SessionListModel's SessionRole:
// the title (the role, else "Interview") on one line with a "Mock" badge for mock interviews,
// and under it the start, the duration and the number of suggested answers, wrapped to the
// list's width. The selected row sits on an accent mark. Texts are drawn as written. The row
// of the session being saved says so: "Saving…" leads its detail.
//
// A list measures every row whenever it lays its rows out (an insert, a style change, a
// resize), so each row's detail text is kept, by session id, while its session's content
// stays the same, and its height until its row changes, the rows are replaced or the width
// changes; heights come from WrapLines. Rows are measured only while the list is visible: a
// hidden list gets a nominal height for the rows not yet measured, and SessionList lays its
// rows out again when shown.
class SessionRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Follows the model's changes to keep its texts and heights right.
    SessionRow(QAbstractItemModel* model, QObject* parent = nullptr);
    ~SessionRow() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The session being saved (a null id: none). Its row is measured again.
    void setSaving(const QUuid& id);

private:
    struct Detail {
        size_t content = 0;
        bool saving = false;
        QString text;
    };
    // The detail line of the session, made once for its content.
    const QString& detail(const SessionSummary& session) const;

    mutable QHash<QUuid, Detail> m_details;
    mutable QHash<QUuid, int> m_heights;
    mutable int m_heightsWidth = -1;
    QUuid m_saving;
    std::unique_ptr<WrapLines> m_wrap;
};
