#pragma once

#include <QCache>
#include <QList>
#include <QStyledItemDelegate>

class QTextLayout;

// Draws one transcript segment of TranscriptModel: the speaker ("Panel" 11 px semibold in
// Palette::accentSoft, "You" in Palette::textSecondary), then the text as written, the
// interviewers' at 15 px in Palette::text, the user's smaller and dimmer at 13 px in
// Palette::textSecondary, and the text (not the speaker) of a segment still growing at 0.75
// opacity.
//
// A long transcript must not be measured again for every word of the growing segment: each
// row's height is kept until its row is told changed (invalidate) or the width changes, and
// the text laid out to measure a row is drawn as it is. The view that uses it keeps the rows
// in step (insertRows, removeRows, clear).
class TranscriptDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Space around the rows: 14 at the sides, 12 between two rows and 14 above the first and
    // below the last.
    static constexpr int sidePadding = 14;
    static constexpr int rowGap = 12;
    static constexpr int edgePadding = 14;

    explicit TranscriptDelegate(QObject* parent = nullptr);

    // The width rows are laid out in (the list's viewport); a new width forgets every height.
    void setWidth(int width);
    int width() const { return m_width; }

    void insertRows(int first, int count);
    void removeRows(int first, int count);
    void clear();
    // Forgets the row's height; returns whether its new height differs.
    bool invalidate(const QModelIndex& index);
    // Forgets the row's height without measuring it again (until it is next laid out).
    void forget(int row);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // Height of the row's speaker label and text, without the space around it.
    int contentHeight(const QModelIndex& index) const;
    int cachedContentHeight(const QModelIndex& index) const;
    // Lays the text out in the text column; returns its height.
    qreal layOutText(QTextLayout& layout, const QModelIndex& index) const;
    // Drops the cached layouts of the rows from row on, which inserting or removing moved.
    void forgetLayoutsFrom(int row);
    // The row's text laid out, from the cache when it is there.
    QTextLayout* textLayout(const QModelIndex& index) const;

    int m_width = 0;
    // Content height of each row; -1 where it is to be measured.
    mutable QList<int> m_heights;
    // The text layouts of the rows measured or drawn last, by row.
    mutable QCache<int, QTextLayout> m_layouts{256};
};
