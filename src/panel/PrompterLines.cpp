/*
 * Draws an answer as painted rows and scrolls them. setLines stores the input, relayout has
 * PrompterRows place the rows and fits the scroll bar to them, and paintEvent draws those rows
 * shifted by the bar's value. That value is the single scroll position: the glide animates it, so
 * user scrolling and gliding act on the same state. Whatever changes the lines, font size or
 * viewport size has to pass through relayout before the next paint.
 */
#include "panel/PrompterLines.h"

#include "ui/Palette.h"
#include "ui/SlimScrollBar.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>
#include <cmath>

namespace {
constexpr int glideMs = 350;
constexpr qreal highlightRadius = 8;
constexpr qreal barWidth = 3;
constexpr qreal barInset = 6;
} // namespace

PrompterLines::PrompterLines(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_glide(new QVariantAnimation(this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Copy arrives through keyPressEvent, which needs the focus that a click gives here.
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);
    SlimScrollBar::apply(*this);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    m_glide->setDuration(glideMs);
    m_glide->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        verticalScrollBar()->setValue(int(std::lround(value.toReal())));
    });
}

void PrompterLines::setLines(const QStringList& lines, std::optional<int> current, qreal fontSize) {
    // Worked out before m_current is overwritten. The first call doesn't glide, nor does a change
    // to no current line.
    const bool moved = m_hasLines && current && current != m_current;
    // m_hasLines makes the first call lay out even when its arguments equal the members' defaults.
    if (lines == m_lines && current == m_current && fontSize == m_fontSize && m_hasLines)
        return;
    const bool resized = fontSize != m_fontSize;
    m_lines = lines;
    m_current = current;
    m_fontSize = fontSize;
    // The size hints derive from m_fontSize, so the parent layout has to ask for them again.
    if (resized)
        updateGeometry();
    m_hasLines = true;
    // Must precede the glide: the target is read from the new rows, and the bar would cut values
    // off at its old range.
    relayout();
    if (moved)
        glideTo(*current);
}

QSize PrompterLines::sizeHint() const {
    return QSize(QAbstractScrollArea::sizeHint().width(), minimumSizeHint().height());
}

QSize PrompterLines::minimumSizeHint() const {
    // A line of the prompter is about one and a half times its font size high.
    return QSize(QAbstractScrollArea::minimumSizeHint().width(), int(std::ceil(m_fontSize * 1.5 * 3)));
}

void PrompterLines::setOpacity(qreal opacity) {
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    viewport()->update();
}

void PrompterLines::relayout() {
    m_rows.layOut(m_lines, m_current, m_fontSize, viewport()->width());
    const int visible = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(visible);
    bar->setSingleStep(int(m_fontSize * 2));
    // Content 900.4 high in a 600 high viewport gives 901 - 600 = 301, rounded up so the last
    // fraction can be reached. Content that fits gives 0.
    bar->setRange(0, std::max(0, int(std::ceil(m_rows.height())) - visible));
    viewport()->update();
}

void PrompterLines::glideTo(int current) {
    const auto target = m_rows.scrollTarget(current, viewport()->height());
    if (!target)
        return;
    // A glide under way is cut short and the new one starts from wherever the bar stands, so a
    // quick change of line causes no jump.
    m_glide->stop();
    m_glide->setStartValue(qreal(verticalScrollBar()->value()));
    m_glide->setEndValue(*target);
    m_glide->start();
}

void PrompterLines::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void PrompterLines::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const qreal offset = verticalScrollBar()->value();
    // The event's rectangle is in viewport coordinates and the rows are in content coordinates,
    // hence the shift by the scroll offset.
    const QRectF visible = QRectF(event->rect()).translated(0, offset);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const qreal width = viewport()->width();
    // Rows are laid out left to right; a right-to-left layout mirrors them.
    auto place = [&](const QRectF& rect) {
        QRectF placed = rect.translated(0, -offset);
        // In a 300 wide viewport a bar from 6 to 9 moves to left 291, keeping its 6 pixels from
        // the edge.
        if (rightToLeft)
            placed.moveLeft(width - rect.right());
        return placed;
    };
    for (const PrompterRows::Row& row : m_rows.rows()) {
        // Rows run from top to bottom, so those above are skipped and the first one below ends the
        // loop. The margin of one font size keeps rows just outside the repainted area.
        if (row.frame.bottom() < visible.top() - m_fontSize)
            continue;
        if (row.frame.top() > visible.bottom() + m_fontSize)
            break;
        if (row.highlighted) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::withOpacity(Palette::accent(), 0.1));
            painter.drawRoundedRect(place(row.frame), highlightRadius, highlightRadius);
            const QRectF bar(row.frame.left(), row.frame.top() + barInset, barWidth,
                             std::max<qreal>(0, row.frame.height() - 2 * barInset));
            painter.setBrush(Palette::accent());
            painter.drawRoundedRect(place(bar), barWidth / 2, barWidth / 2);
        }
        // Only the top left corner is used, so the height of 1 is arbitrary, but the width must be
        // real for mirroring to find the left edge.
        const QRectF text(row.textOrigin, QSizeF(row.textWidth, 1));
        row.line.paint(painter, place(text).topLeft(), row.textWidth, row.foreground,
                       PrompterRows::lineSpacing, layoutDirection(), QRectF(viewport()->rect()));
    }
}

// The lines are drawn, not text widgets: the answer is copied whole.
void PrompterLines::copyAnswer() const {
    // Copies the strings as setLines received them, not the text the rows display.
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(m_lines.join(QLatin1Char('\n')));
}

void PrompterLines::contextMenuEvent(QContextMenuEvent* event) {
    if (m_lines.isEmpty())
        return;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this call and delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copy Answer"), this, &PrompterLines::copyAnswer);
    menu->popup(event->globalPos());
}

void PrompterLines::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copyAnswer();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
