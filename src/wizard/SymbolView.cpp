/*
 * Paints one icon at a fixed size in the middle of the widget, fetching the pixmap for the present
 * symbol, colour and screen scale at each paint. The setters only store a value and ask for a
 * repaint or a new layout.
 */
#include "wizard/SymbolView.h"

#include "ui/Icons.h"

#include <QPainter>

SymbolView::SymbolView(const QString& symbol, int px, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_px(px)
    , m_colour(colour)
    , m_box(px, px) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString& symbol) {
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColour(const QColor& colour) {
    if (m_colour == colour)
        return;
    m_colour = colour;
    update();
}

void SymbolView::setBox(const QSize& box) {
    // Each side is at least the symbol's size: at 13 px, a box of 10 by 20 becomes 13 by 20.
    m_box = box.expandedTo(QSize(m_px, m_px));
    updateGeometry();
}

QSize SymbolView::sizeHint() const {
    return m_box;
}

void SymbolView::paintEvent(QPaintEvent*) {
    if (m_symbol.isEmpty())
        return;
    QPainter painter(this);
    const QPixmap image = Icons::pixmap(m_symbol, m_px, m_colour, devicePixelRatioF());
    // In a widget 26 wide, a 12 px symbol starts at x = 7.
    const QRect target(QPoint((width() - m_px) / 2, (height() - m_px) / 2), QSize(m_px, m_px));
    painter.drawPixmap(target, image);
}
