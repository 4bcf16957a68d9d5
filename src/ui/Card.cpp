/*
 * Paints a rounded panel that can also act as a button and show selection or focus. The setters
 * store a value and ask for a repaint, and paintEvent works out the look from that state. While
 * the card is clickable, a left click and the Space, Return and Enter keys end in the same clicked
 * signal. With focus highlighting on, the application's focusChanged signal tells whether the
 * focus lies in the card or in a widget inside it.
 */
#include "ui/Card.h"

#include "ui/Palette.h"

#include <QApplication>
#include <QFocusEvent>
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
    // TabFocus lets the keyboard reach the card, while a mouse click leaves the focus where it
    // was.
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void Card::setHighlightsFocus(bool highlights) {
    m_focusHighlight = highlights;
    // Connected once and kept: the lambda checks m_focusHighlight itself, so switching
    // highlighting off and on again adds no second connection.
    if (highlights && !m_focusWatch)
        m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // now is null when no widget of the application has the focus, which counts as
            // outside. A move between two children leaves the result unchanged and causes no
            // repaint.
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
    // Only selection widens the outline; focus inside changes its colour alone. The stroke is
    // centred on its path, so a 2 px outline needs the box inset by 1 px to stay within the
    // widget.
    const qreal width = m_selected ? m_selectedWidth : 1.0;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setBrush(m_fill);
    // An invalid outline colour means no border, until a highlight puts the accent colour in its
    // place.
    painter.setPen(outline.isValid() ? QPen(outline, width) : QPen(Qt::NoPen));
    painter.drawRoundedRect(box, m_radius, m_radius);
    if (m_clickable && hasFocus()) {
        const QRectF ring =
            QRectF(rect()).adjusted(focusRingInset, focusRingInset, -focusRingInset, -focusRingInset);
        // The ring's corners tighten with its inset but never below 2: were the inset 3, a card
        // radius of 10 would give 8, and one of 2 would give 2 instead of 0.
        const qreal radius = std::max<qreal>(m_radius - focusRingInset + 1, 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::accentSoft(), focusRingWidth));
        painter.drawRoundedRect(ring, radius, radius);
    }
}

void Card::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void Card::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void Card::mousePressEvent(QMouseEvent* event) {
    if (m_clickable && event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Accepting the press brings the release to this card even if the pointer has left it by
        // then.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Card::mouseReleaseEvent(QMouseEvent* event) {
    if (m_clickable && event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        // Letting go outside the card cancels the click.
        if (rect().contains(event->position().toPoint()))
            Q_EMIT clicked();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Card::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_clickable && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (!event->isAutoRepeat())
            Q_EMIT clicked();
        // Space only chooses; Return chooses and goes on to whoever acts on it (the dialog's
        // default action).
        if (key == Qt::Key_Space) {
            event->accept();
            return;
        }
    }
    // Return and Enter arrive here after clicked was emitted, so a slot must not delete the card
    // directly; deleteLater is fine.
    QWidget::keyPressEvent(event);
}
