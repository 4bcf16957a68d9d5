/*
 * Draws a label and a level bar whose width moves towards the last level set. setLevel turns the
 * level into a target width and lets m_slide carry m_shownFill there; paintEvent draws from
 * m_shownFill, not from the level. trackRect gives painting and partial repaints the same
 * geometry.
 */
#include "panel/MiniMeter.h"

#include "ui/AppStyle.h"
#include "ui/Palette.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr qreal kSpacing = 5;

QFont labelFont() {
    return AppStyle::font(10, QFont::Medium);
}
} // namespace

MiniMeter::MiniMeter(const QString& label, const QColor& tint, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_tint(tint)
    , m_slide(new QVariantAnimation(this)) {
    setAccessibleName(label);
    setFont(labelFont());
    m_slide->setDuration(80);
    m_slide->setEasingCurve(QEasingCurve::Linear);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shownFill = value.toReal();
        // Only the track changes, so the label needn't be redrawn; the extra pixel on each side
        // covers the antialiased edges.
        update(trackRect().toAlignedRect().adjusted(-1, -1, 1, 1));
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

qreal MiniMeter::fillWidth(float level) {
    // Clamped first, then raised to the stub: 0.5 gives 17, 2 gives 34, and 0.05 gives 1.7, which
    // becomes 3.
    const qreal clamped = std::clamp<qreal>(level, 0, 1);
    return std::max(clamped * trackWidth, minimumFill);
}

void MiniMeter::setLevel(float level) {
    if (level == m_level)
        return;
    m_level = level;
    const qreal target = fillWidth(level);
    // A slide still running would overwrite the width that a hidden meter takes at once below.
    m_slide->stop();
    if (!isVisible()) {
        m_shownFill = target;
        return;
    }
    // Starting from the width on screen avoids a jump when a new level comes in the middle of a
    // slide.
    m_slide->setStartValue(m_shownFill);
    m_slide->setEndValue(target);
    m_slide->start();
}

QSize MiniMeter::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const qreal width = metrics.horizontalAdvance(m_label) + kSpacing + trackWidth;
    return QSize(int(std::ceil(width)), int(std::ceil(std::max(metrics.height(), trackHeight))));
}

QRectF MiniMeter::trackRect() const {
    const qreal x = layoutDirection() == Qt::RightToLeft ? 0 : width() - trackWidth;
    return QRectF(x, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
}

void MiniMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;

    painter.setPen(Palette::textSecondary());
    painter.setFont(labelFont());
    const QRectF labelRect = rightToLeft ? QRectF(track.right() + kSpacing, 0, width(), height())
                                         : QRectF(0, 0, track.left() - kSpacing, height());
    painter.drawText(labelRect, Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft), m_label);

    painter.setPen(Qt::NoPen);
    const qreal radius = trackHeight / 2.0;
    painter.setBrush(Palette::surface());
    painter.drawRoundedRect(track, radius, radius);
    // The fill keeps the track's left edge; right to left it is moved to end at the right edge, so
    // it grows leftwards.
    QRectF fill = track;
    fill.setWidth(m_shownFill);
    if (rightToLeft)
        fill.moveRight(track.right());
    painter.setBrush(m_tint);
    painter.drawRoundedRect(fill, radius, radius);
}

// The label and the track swap sides with the direction, so the whole meter is repainted.
void MiniMeter::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}
