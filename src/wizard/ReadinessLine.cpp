/*
 * Places a row of labels and chips by hand, without a layout, and moves the score below the row
 * when the width is too small. The size hints, heightForWidth and place share the same measuring
 * functions, so the height reported to the parent layout matches where the items are put; a change
 * to the spacing or the wrapping must keep them in agreement. The setters change texts, announce
 * the new size with updateGeometry, and call place themselves because a new text need not bring a
 * resize.
 */
#include "wizard/ReadinessLine.h"

#include "model/CountText.h"
#include "ui/Chip.h"
#include "ui/Divider.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QStyle>
#include <cmath>

namespace {
constexpr int kPadX = 10;
constexpr int kPadY = 7;
// Slightly tighter than 8 between the counts: the desktop font is wider than the design's,
// and the whole line should fit the sheet.
constexpr int kSpacing = 6;
// Stands in for kSpacing before the score, and is the least gap there: the score is aligned to the
// far edge, so the real one is often wider.
constexpr int kBeforeScore = 8;
constexpr int kLineGap = 4;

Chip* countChip(const QColor& colour, QWidget* parent) {
    auto* chip = new Chip(QString(), parent);
    chip->setLabelFont(11);
    chip->setPadding(6, 2);
    chip->setTint(colour);
    return chip;
}

// An item's size: its hint, or the fixed size of an item without one (the divider).
QSize itemSize(const QWidget* item) {
    const QSize hint = item->sizeHint();
    return hint.isValid() ? hint : item->minimumSize();
}

// An item's width on one line; for a label its whole text (rounding down would cut it).
int naturalWidth(const QWidget* item) {
    // Rounded up and given one pixel more: an advance of 83.2 becomes 85. Items that are not text
    // labels use their size hint.
    if (const auto* label = qobject_cast<const TextLabel*>(item))
        return int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text()))) + 1;
    return itemSize(item).width();
}
} // namespace

// The items get this card as their parent here, since no layout will adopt them. m_counts is built
// from the other pointers and must stay declared after them; its order is the order on screen. The
// score is left out of it because it is measured and placed separately.
ReadinessLine::ReadinessLine(QWidget* parent)
    : Card(parent)
    , m_total(new TextLabel(QString(), 11, QFont::DemiBold, Palette::text(), this))
    , m_strong(countChip(strengthGreen(), this))
    , m_good(countChip(Palette::accentSoft(), this))
    , m_needsWork(countChip(Palette::amber(), this))
    , m_divider(new Divider(Qt::Vertical, this))
    , m_notPractised(new TextLabel(QString(), 11, QFont::Normal, Palette::textSecondary(), this))
    , m_score(new TextLabel(QString(), 11, QFont::DemiBold, Palette::text(), this))
    , m_counts{m_total, m_strong, m_good, m_needsWork, m_divider, m_notPractised} {
    setOutline(QColor());
    m_divider->setFixedSize(1, 14);
    m_total->setMaxLines(1);
    m_notPractised->setMaxLines(1);
    m_score->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ReadinessLine::setProgress(const CoachPlan::Progress& progress) {
    m_total->setText(countText(progress.total, QStringLiteral("question"), QStringLiteral("questions")));
    m_strong->setText(QStringLiteral("%1 strong").arg(progress.strong));
    m_good->setText(QStringLiteral("%1 good").arg(progress.good));
    // The two forms differ in the verb: "1 needs work", "3 need work".
    m_needsWork->setText(
        countText(progress.needsWork, QStringLiteral("needs work"), QStringLiteral("need work")));
    m_notPractised->setText(QStringLiteral("%1 not practised").arg(progress.notPractised));
    updateGeometry();
    place();
}

// Without a readiness the old text stays in the label, but the hidden label takes no width.
void ReadinessLine::setReadiness(const std::optional<CoachPlan::Readiness>& readiness) {
    if (readiness)
        m_score->setText(QStringLiteral("Readiness %1 · %2").arg(readiness->score).arg(readiness->band));
    m_score->setVisible(readiness.has_value());
    updateGeometry();
    place();
}

bool ReadinessLine::scoreShown() const {
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // card is not yet on screen, and the first size hints would leave the score out.
    return !m_score->isHidden();
}

int ReadinessLine::countsWidth() const {
    int width = 0;
    for (const QWidget* item : m_counts)
        width += naturalWidth(item);
    // Six items have five gaps, which add 30 pixels.
    return width + kSpacing * int(m_counts.size() - 1);
}

int ReadinessLine::lineHeight() const {
    int height = 0;
    for (const QWidget* item : m_counts)
        height = std::max(height, itemSize(item).height());
    // A wrapping label's own size hint is that of a narrow guess: its height on one line.
    return std::max(height, m_score->heightForWidth(naturalWidth(m_score)));
}

bool ReadinessLine::fitsOnOneLine(int inner) const {
    // With counts of 300 and a score of 100, an inner width of 408 fits and 407 does not.
    return !scoreShown() || countsWidth() + kBeforeScore + naturalWidth(m_score) <= inner;
}

QSize ReadinessLine::sizeHint() const {
    const int score = scoreShown() ? kBeforeScore + naturalWidth(m_score) : 0;
    return {countsWidth() + score + 2 * kPadX, lineHeight() + 2 * kPadY};
}

// The narrowest width holds just the counts, so a shown score is on its own line there and the
// height includes it.
QSize ReadinessLine::minimumSizeHint() const {
    return {countsWidth() + 2 * kPadX, heightForWidth(countsWidth() + 2 * kPadX)};
}

int ReadinessLine::heightForWidth(int width) const {
    const int inner = width - 2 * kPadX;
    int height = lineHeight();
    // The score may wrap in its own line; the lower bound of 1 keeps a zero or negative width out
    // of the measurement.
    if (!fitsOnOneLine(inner))
        height += kLineGap + m_score->heightForWidth(std::max(inner, 1));
    return height + 2 * kPadY;
}

void ReadinessLine::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    place();
}

void ReadinessLine::place() {
    const int inner = width() - 2 * kPadX;
    const int line = lineHeight();
    // Positions are worked out from left to right, and visualRect mirrors them for a right-to-left
    // layout.
    const auto put = [&](QWidget* item, int x, int y, int w, int h) {
        item->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(x, y, w, h)));
    };
    int x = kPadX;
    for (QWidget* item : m_counts) {
        const int w = naturalWidth(item);
        const int h = itemSize(item).height();
        put(item, x, kPadY + (line - h) / 2, w, h);
        x += w + kSpacing;
    }
    if (!scoreShown())
        return;
    const int scoreWidth = naturalWidth(m_score);
    if (fitsOnOneLine(inner)) {
        const int h = m_score->heightForWidth(scoreWidth);
        // Ends at the inner edge, whatever space the counts leave before it.
        put(m_score, kPadX + inner - scoreWidth, kPadY + (line - h) / 2, scoreWidth, h);
    } else {
        const int w = std::max(inner, 1);
        put(m_score, kPadX, kPadY + line + kLineGap, w, m_score->heightForWidth(w));
    }
}
