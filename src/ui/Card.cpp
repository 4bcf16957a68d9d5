#include "ui/Card.h"

#include "ui/Palette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

Card::Card(QWidget* parent)
    : QWidget(parent)
    , m_fill(Palette::surface())
    , m_outline(Palette::border()) {}

Card::~Card() {
    // Destroying a widget that holds the focus moves the focus, after this class is gone.
    disconnect(m_focusWatch);
}

void Card::setCornerRadius(qreal radius) {
    m_radius = radius;
    update();
}

void Card::setFill(const QColor& fill) {
    m_fill = fill;
    update();
}

void Card::setOutline(const QColor& outline) {
    m_outline = outline;
    update();
}

void Card::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void Card::setSelectedOutlineWidth(qreal width) {
    m_selectedWidth = width;
    update();
}

void Card::setClickable(bool clickable) {
    m_clickable = clickable;
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    setHighlightsFocus(clickable || m_focusHighlight);
}

void Card::setHighlightsFocus(bool highlights) {
    m_focusHighlight = highlights;
    if (highlights && !m_focusWatch)
        m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            const bool inside = m_focusHighlight && now && (now == this || isAncestorOf(now));
            if (inside != m_focusInside) {
                m_focusInside = inside;
                update();
            }
        });
}

bool Card::isHighlighted() const {
    return m_selected || m_focusInside;
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor outline = isHighlighted() ? Palette::accent() : m_outline;
    const qreal width = m_selected ? m_selectedWidth : 1.0;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setBrush(m_fill);
    painter.setPen(outline.isValid() ? QPen(outline, width) : QPen(Qt::NoPen));
    painter.drawRoundedRect(box, m_radius, m_radius);
}

void Card::mousePressEvent(QMouseEvent* event) {
    if (m_clickable && event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Card::mouseReleaseEvent(QMouseEvent* event) {
    if (m_clickable && event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        if (rect().contains(event->position().toPoint()))
            Q_EMIT clicked();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Card::keyPressEvent(QKeyEvent* event) {
    if (m_clickable && !event->isAutoRepeat() &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
