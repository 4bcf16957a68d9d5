/*
 * Draws and measures the rows of the session list. The view asks sizeHint for a row's height,
 * which comes from the wrapped detail text and is cached by session id for one list width; paint
 * then draws the mark, the title with its badge and the same detail text. Both get that text from
 * detail(), so what is measured is what is drawn. Model changes and setSaving() drop cached
 * heights, while a cached text is checked against its session each time it is asked for.
 */
#include "app/SessionRow.h"

#include "app/SessionText.h"
#include "app/WrapLines.h"
#include "store/SessionListModel.h"
#include "ui/AppStyle.h"
#include "ui/Palette.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// Inside the row's rounded selection mark: room on the sides, 2 above and below the stack
// plus the list's own spacing between rows.
constexpr int kPadX = 10;
constexpr int kPadY = 2 + 5;
constexpr int kLineSpacing = 2;
constexpr int kBadgeSpacing = 6;
constexpr int kBadgePadX = 5;
constexpr int kBadgePadY = 1;
// The list draws rows inset from its edges, so the marks do not touch the sidebar's sides.
constexpr int kInsetX = 8;

const QFont& titleFont() {
    static const QFont font = AppStyle::font(13, QFont::Medium);
    return font;
}
const QFont& detailFont() {
    static const QFont font = AppStyle::font(11);
    return font;
}
const QFont& badgeFont() {
    static const QFont font = AppStyle::font(10, QFont::DemiBold);
    return font;
}

// Both insets come off each side, 2 * 8 + 2 * 10 = 36 in all, so a row 250 wide wraps its text at
// 214. The floor of 1 keeps a very narrow list from asking for a zero or negative wrap width.
int textWidth(int rowWidth) {
    return std::max(1, rowWidth - 2 * kInsetX - 2 * kPadX);
}

// Measuring goes by the viewport's width when the option names an item view, and by the option's
// rectangle otherwise. paint wraps to the rectangle it is given, so the two agree while rows span
// the viewport.
int rowWidth(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

} // namespace

SessionRow::SessionRow(QAbstractItemModel* model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_wrap(std::make_unique<WrapLines>(detailFont())) {
    // Only heights are dropped here: detail() notices changed content by itself.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                for (int row = first.row(); row <= last.row(); ++row) {
                    m_heights.remove(first.siblingAtRow(row).data(SessionListModel::IdRole).toUuid());
                }
            });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_heights.clear(); });
}

// Defined here, where WrapLines is a complete type, as the unique_ptr needs to delete it.
SessionRow::~SessionRow() = default;

// Both the old and the new row are forgotten, since the "Saving…" lead can add or remove a wrapped
// line. No signal is sent, so a new height counts only once the view asks sizeHint again.
void SessionRow::setSaving(const QUuid& id) {
    if (id == m_saving)
        return;
    m_heights.remove(m_saving);
    m_heights.remove(id);
    m_saving = id;
}

// The reference points into m_details, so use it before a call for another session, which may
// insert and move the entries.
const QString& SessionRow::detail(const SessionSummary& session) const {
    // Two files may hold one id: the text is the one of the session's own content.
    const bool saving = !m_saving.isNull() && session.id == m_saving;
    auto known = m_details.find(session.id);
    if (known == m_details.end() || known->content != session.content || known->saving != saving) {
        QString text = SessionText::wrappingRowDetail(session);
        // The no-break space keeps the dot on the line of "Saving…"; a line can break only after
        // the dot.
        if (saving)
            text = QStringLiteral("Saving…") + QChar::Nbsp + QStringLiteral("· ") + text;
        known = m_details.insert(session.id, Detail{session.content, saving, text});
    }
    return known->text;
}

QSize SessionRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = rowWidth(option);
    if (width != m_heightsWidth) {
        m_heights.clear();
        m_heightsWidth = width;
    }
    const QUuid id = index.data(SessionListModel::IdRole).toUuid();
    auto known = m_heights.constFind(id);
    if (known == m_heights.constEnd()) {
        // The one-line height returned for a hidden list is not cached, so the row is measured
        // properly once the list is visible.
        const int title = QFontMetrics(titleFont()).height();
        // Nobody sees a hidden list's rows: their measuring waits until it is shown.
        if (option.widget && !option.widget->isVisible())
            return {width, kPadY + title + kLineSpacing + QFontMetrics(detailFont()).height() + kPadY};
        const auto session = index.data(SessionListModel::SessionRole).value<SessionSummary>();
        const int lines = m_wrap->height(detail(session), textWidth(width));
        // With a title line of 16 and two detail lines totalling 26, the row is 7 + 16 + 2 + 26 +
        // 7 = 58 high.
        known = m_heights.insert(id, kPadY + title + kLineSpacing + lines + kPadY);
    }
    return {width, *known};
}

void SessionRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    const auto session = index.data(SessionListModel::SessionRole).value<SessionSummary>();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF mark = QRectF(option.rect).adjusted(kInsetX, 1, -kInsetX, -1);
    if (option.state & QStyle::State_Selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Palette::withOpacity(Palette::accent(), 0.28));
        painter->drawRoundedRect(mark, 8, 8);
    } else if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Palette::withOpacity(Palette::surface(), 0.7));
        painter->drawRoundedRect(mark, 8, 8);
    }

    const int left = option.rect.left() + kInsetX + kPadX;
    const int width = textWidth(option.rect.width());
    int top = option.rect.top() + kPadY;

    // Title and badge on one line; the title gives way to the badge.
    const QFontMetrics titleMetrics(titleFont());
    const bool mock = SessionText::isMock(session);
    const QString badge = QStringLiteral("Mock");
    const QFontMetrics badgeMetrics(badgeFont());
    const int badgeWidth = mock ? badgeMetrics.horizontalAdvance(badge) + 2 * kBadgePadX : 0;
    // With 214 to share and a badge 40 wide, the title gets 214 - 46 = 168 before it is elided.
    const int titleRoom = std::max(0, width - (mock ? badgeWidth + kBadgeSpacing : 0));
    const QString title = titleMetrics.elidedText(session.title, Qt::ElideRight, titleRoom);
    painter->setFont(titleFont());
    painter->setPen(Palette::text());
    const QRect titleRect(left, top, titleRoom, titleMetrics.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    if (mock) {
        const int badgeHeight = badgeMetrics.height() + 2 * kBadgePadY;
        // The badge follows the title as elided, not the row's right edge, so it sits close to a
        // short title.
        const QRectF box(left + titleMetrics.horizontalAdvance(title) + kBadgeSpacing,
                         top + (titleMetrics.height() - badgeHeight) / 2.0, badgeWidth, badgeHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Palette::surface());
        painter->drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter->setFont(badgeFont());
        painter->setPen(Palette::text());
        painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, badge);
    }
    top += titleMetrics.height() + kLineSpacing;

    const QString& text = detail(session);
    painter->setFont(detailFont());
    // The null check keeps a session with a null id from passing for the one being saved when
    // there is none.
    painter->setPen(!m_saving.isNull() && session.id == m_saving ? Palette::accentSoft()
                                                                 : Palette::textSecondary());
    painter->drawText(QRect(left, top, width, m_wrap->height(text, width)),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    painter->restore();
}
