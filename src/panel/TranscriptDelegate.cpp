/*
 * Measures and paints transcript rows, each a speaker label above wrapped text. Two caches, both
 * by row number, save repeated work: m_heights holds content heights, with -1 for not measured,
 * and m_layouts holds laid-out texts. sizeHint and paint fill them on demand, while setWidth,
 * insertRows, removeRows, forget and invalidate drop what has become stale. Whoever changes the
 * model must report rows added, removed or reworded, or a row may be drawn with another's text.
 */
#include "panel/TranscriptDelegate.h"

#include "engine/TranscriptModel.h"
#include "ui/AppStyle.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace {
constexpr int kLabelGap = 2;

bool isUser(const QModelIndex& index) {
    return index.data(TranscriptModel::SpeakerRole).value<Speaker>() == Speaker::me;
}

QFont labelFont() {
    return AppStyle::font(11, QFont::DemiBold);
}

// Both layOutText and contentHeight take the font from here; measuring with another one would give
// heights that do not match the painted lines.
QFont textFont(bool user) {
    return AppStyle::font(user ? 13 : 15);
}

int labelHeight() {
    static const int height = int(std::ceil(QFontMetricsF(labelFont()).height()));
    return height;
}

// Space above and below a row: half a gap between rows, the padding at the list's ends.
QMargins rowMargins(const QModelIndex& index) {
    // A single row is first and last at once and gets the edge padding on both sides.
    const int rows = index.model() ? index.model()->rowCount() : 0;
    const int top = index.row() == 0 ? TranscriptDelegate::edgePadding : TranscriptDelegate::rowGap / 2;
    const int bottom =
        index.row() == rows - 1 ? TranscriptDelegate::edgePadding : TranscriptDelegate::rowGap / 2;
    return QMargins(TranscriptDelegate::sidePadding, top, TranscriptDelegate::sidePadding, bottom);
}
} // namespace

TranscriptDelegate::TranscriptDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

void TranscriptDelegate::setWidth(int width) {
    if (width == m_width)
        return;
    m_width = width;
    // The entries are reset but not removed, so the list still matches the model's row count.
    m_heights.fill(-1);
    m_layouts.clear();
}

void TranscriptDelegate::insertRows(int first, int count) {
    first = std::clamp<int>(first, 0, int(m_heights.size()));
    // Heights after the insertion move along and stay valid: [40, 58] with two rows inserted at 1
    // becomes [40, -1, -1, 58]. Layouts are keyed by number and cannot move, so those from first
    // on are dropped.
    m_heights.insert(first, count, -1);
    forgetLayoutsFrom(first);
}

void TranscriptDelegate::removeRows(int first, int count) {
    if (first < 0 || first >= m_heights.size())
        return;
    // The count is cut to what is there: with 5 rows, removing 4 from row 3 removes 2.
    m_heights.remove(first, std::min<qsizetype>(count, m_heights.size() - first));
    forgetLayoutsFrom(first);
}

void TranscriptDelegate::forgetLayoutsFrom(int row) {
    // The rows before it keep their places; a segment added at the end moves none.
    const QList<int> rows = m_layouts.keys();
    // Runs over a copy of the keys, since the loop removes entries from the cache itself.
    for (const int cached : rows)
        if (cached >= row)
            m_layouts.remove(cached);
}

void TranscriptDelegate::clear() {
    m_heights.clear();
    m_layouts.clear();
}

// Drops a row's measurements without taking new ones; the next sizeHint or paint does that.
void TranscriptDelegate::forget(int row) {
    if (row < 0 || row >= m_heights.size())
        return;
    m_heights[row] = -1;
    m_layouts.remove(row);
}

// Measures the row again at once and tells whether its height changed, so a growing segment that
// still fits its last line needs no new layout of the list. A row outside the cache, or one never
// measured, counts as changed.
bool TranscriptDelegate::invalidate(const QModelIndex& index) {
    const int row = index.row();
    if (row < 0 || row >= m_heights.size())
        return true;
    const int before = m_heights[row];
    m_heights[row] = -1;
    m_layouts.remove(row);
    return cachedContentHeight(index) != before;
}

qreal TranscriptDelegate::layOutText(QTextLayout& layout, const QModelIndex& index) const {
    const bool user = isUser(index);
    layout.setText(index.data(Qt::DisplayRole).toString());
    layout.setFont(textFont(user));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Kept at 1 or more, so a width smaller than the side padding still gives the lines a positive
    // width.
    const qreal columnWidth = std::max(1, m_width - 2 * sidePadding);
    const qreal lineHeight = QFontMetricsF(layout.font()).height();
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(columnWidth);
        line.setPosition(QPointF(0, y));
        // Lines advance by the font's height and not by their own, which lets contentHeight work
        // from the line count alone.
        y += lineHeight;
    }
    layout.endLayout();
    return std::max(y, lineHeight);
}

// The cache owns the returned layout. Use it at once and do not keep the pointer, since later
// calls can remove it.
QTextLayout* TranscriptDelegate::textLayout(const QModelIndex& index) const {
    if (QTextLayout* cached = m_layouts.object(index.row()))
        return cached;
    auto* layout = new QTextLayout;
    layOutText(*layout, index);
    m_layouts.insert(index.row(), layout);
    return layout;
}

int TranscriptDelegate::contentHeight(const QModelIndex& index) const {
    // As layOutText places the lines: one line height each, and at least one line.
    const qreal lineHeight = QFontMetricsF(textFont(isUser(index))).height();
    // With a line height of 17.5, three lines make 52.5, rounded up to 53; a label of 14 and the
    // gap of 2 bring the row to 69.
    const qreal textHeight = std::max(1, textLayout(index)->lineCount()) * lineHeight;
    return labelHeight() + kLabelGap + int(std::ceil(textHeight));
}

int TranscriptDelegate::cachedContentHeight(const QModelIndex& index) const {
    const int row = index.row();
    // If the counts disagree, no entry can be trusted to belong to its row, so all are measured
    // afresh. The index must be valid here, as its model and row are used unchecked.
    if (m_heights.size() != index.model()->rowCount())
        m_heights = QList<int>(index.model()->rowCount(), -1);
    if (m_heights[row] < 0)
        m_heights[row] = contentHeight(index);
    return m_heights[row];
}

QSize TranscriptDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!index.isValid())
        return QSize();
    // Margins are added here and not cached, because they depend on the row's place: a row that
    // stops being the last keeps its content height but may need a new hint.
    const QMargins margins = rowMargins(index);
    return QSize(m_width, cachedContentHeight(index) + margins.top() + margins.bottom());
}

void TranscriptDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The view's painter goes on to other rows, so the opacity, pen and brush set here must not
    // outlast this call.
    painter->save();
    const QMargins margins = rowMargins(index);
    const QRect content = option.rect.marginsRemoved(margins);
    if (option.state & QStyle::State_Selected) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Palette::withOpacity(Palette::accent(), 0.18));
        // The highlight reaches 6 pixels past the content at the sides and 4 above and below, into
        // the row's margins.
        painter->drawRoundedRect(QRectF(content).adjusted(-6, -4, 6, 4), 6, 6);
    }

    const bool user = isUser(index);
    const bool final = index.data(TranscriptModel::IsFinalRole).toBool();

    painter->setFont(labelFont());
    painter->setPen(user ? Palette::textSecondary() : Palette::accentSoft());
    const QString label = rawValue(index.data(TranscriptModel::SpeakerRole).value<Speaker>());
    const bool rightToLeft = option.direction == Qt::RightToLeft;
    painter->drawText(QRect(content.left(), content.top(), content.width(), labelHeight()),
                      Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft), label);

    // Only the words of a growing segment are dimmed; who speaks is never in doubt.
    painter->setOpacity(final ? 1.0 : 0.75);
    painter->setPen(user ? Palette::textSecondary() : Palette::text());
    // The offset repeats the label height and gap that contentHeight adds, so the two must change
    // together.
    textLayout(index)->draw(painter, QPointF(content.left(), content.top() + labelHeight() + kLabelGap));
    painter->restore();
}
