/*
 * Supplies KitButton's overrides with a label colour and an optional rounded fill, which the
 * setters store before they ask for a repaint.
 */
#include "ui/PlainButton.h"

#include "ui/Palette.h"

#include <QPainter>

PlainButton::PlainButton(QWidget* parent)
    : KitButton(parent)
    , m_colour(Palette::textSecondary()) {
    setPadding(QMargins(4, 4, 4, 4));
}

PlainButton::PlainButton(const QString& symbol, const QString& helpText, QWidget* parent)
    : PlainButton(parent) {
    setSymbol(symbol);
    setHelpText(helpText);
}

void PlainButton::setColour(const QColor& colour) {
    if (m_colour == colour)
        return;
    m_colour = colour;
    update();
}

// No fill clears the background, but the radius is stored all the same, because cornerRadius
// reports it too.
void PlainButton::setFill(std::optional<QColor> fill, qreal cornerRadius) {
    m_fill = fill;
    m_radius = cornerRadius;
    update();
}

void PlainButton::paintBackground(QPainter& painter, const QRectF& rect) {
    if (m_fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_fill);
        painter.drawRoundedRect(rect, m_radius, m_radius);
    }
}
