/*
 * Draws a capsule label sized exactly to its content. Setters that change the content's size ask
 * the layout for a new size and a repaint, while those that change colours only repaint. sizeHint
 * and paintEvent both build on the same padding, symbol side and symbolSpacing, so a change to one
 * must be made in the other or the text will be elided or off centre.
 */
#include "ui/Chip.h"

#include "ui/AppStyle.h"
#include "ui/Icons.h"
#include "ui/Palette.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace {
constexpr int symbolSpacing = 4;
}

Chip::Chip(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_textColour(Palette::textSecondary())
    , m_fill(Palette::surface()) {
    setFont(AppStyle::font(11));
    // Fixed in both directions holds the chip at its sizeHint in a layout, so a change of content
    // shows its new size only after updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The text is painted by hand, so assistive tools learn it only through the accessible name;
    // setText keeps the two in step.
    setAccessibleName(text);
}

void Chip::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Chip::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

void Chip::setLabelFont(qreal px, QFont::Weight weight) {
    // No updateGeometry here: setFont sends a FontChange when the font differs, and changeEvent
    // handles it.
    setFont(AppStyle::font(px, weight));
}

void Chip::setPadding(int horizontal, int vertical) {
    m_padX = horizontal;
    m_padY = vertical;
    updateGeometry();
    update();
}

void Chip::setColours(const QColor& text, const QColor& fill, const QColor& outline) {
    m_textColour = text;
    m_fill = fill;
    m_outline = outline;
    update();
}

void Chip::setTint(const QColor& colour, double fillOpacity) {
    // Leaves out the third argument, so an outline set earlier is removed.
    setColours(colour, Palette::withOpacity(colour, fillOpacity));
}

QSize Chip::sizeHint() const {
    const QFontMetricsF metrics(font());
    int width = int(std::ceil(metrics.horizontalAdvance(m_text)));
    const int lineHeight = int(std::ceil(metrics.height()));
    if (!m_symbol.isEmpty())
        width += lineHeight + symbolSpacing;
    return {width + 2 * m_padX, lineHeight + 2 * m_padY};
}

void Chip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the 1 px outline falls on whole pixels and stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    painter.setBrush(m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush));
    painter.setPen(m_outline.isValid() ? QPen(m_outline, 1.0) : QPen(Qt::NoPen));
    painter.drawRoundedRect(box, radius, radius);

    QRect area = rect().adjusted(m_padX, 0, -m_padX, 0);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    if (!m_symbol.isEmpty()) {
        const int side = QFontMetrics(font()).height();
        const QPixmap image = Icons::pixmap(m_symbol, side, m_textColour, devicePixelRatioF());
        // QRect::right() is the last pixel inside, hence the + 1. In a chip 75 wide with a 14 px
        // symbol, it starts at 8 from left to right, or at 66 + 1 - 14 = 53 from right to left.
        const int x = rightToLeft ? area.right() + 1 - side : area.left();
        painter.drawPixmap(QRect(x, (height() - side) / 2, side, side), image);
        area = rightToLeft ? area.adjusted(0, 0, -(side + symbolSpacing), 0)
                           : area.adjusted(side + symbolSpacing, 0, 0, 0);
    }
    painter.setPen(m_textColour);
    painter.setFont(font());
    // One pixel of slack keeps rounding from eliding a text that practically fits; TextDontClip
    // then lets that pixel show.
    const bool fits = QFontMetricsF(font()).horizontalAdvance(m_text) <= area.width() + 1;
    painter.drawText(area, int(Qt::AlignVCenter | Qt::AlignLeading) | Qt::TextDontClip,
                     fits ? m_text : QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, area.width()));
}
