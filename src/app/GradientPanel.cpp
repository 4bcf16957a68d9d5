/*
 * Paints a rounded, outlined box behind its children, filled with a diagonal gradient that is
 * mirrored in right-to-left layouts.
 */
#include "app/GradientPanel.h"

#include <QLinearGradient>
#include <QPainter>

GradientPanel::GradientPanel(const QColor& from, const QColor& to, const QColor& outline, qreal radius,
                             QWidget* parent)
    : QWidget(parent)
    , m_from(from)
    , m_to(to)
    , m_outline(outline)
    , m_radius(radius) {}

void GradientPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path: at width 100 the box runs from 0.5 to 99.5, and the
    // outline fills whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QLinearGradient fill(rtl ? box.topRight() : box.topLeft(), rtl ? box.bottomLeft() : box.bottomRight());
    fill.setColorAt(0, m_from);
    fill.setColorAt(1, m_to);
    painter.setBrush(fill);
    painter.setPen(QPen(m_outline, 1));
    painter.drawRoundedRect(box, m_radius, m_radius);
}
