/*
 * Measures and paints the label of the kit's buttons, leaving the fill and colour to subclasses.
 * contentSize is the common measure: sizeHint adds the padding to it, and paintEvent places the
 * same width inside the button, so both must agree on symbol size and spacing. paintEvent sets the
 * opacity first, then draws the background, the focus ring and the label on top. The focus events
 * record how the focus arrived, which decides whether the ring shows.
 */
#include "ui/KitButton.h"

#include "ui/AppStyle.h"
#include "ui/ButtonReturn.h"
#include "ui/Icons.h"
#include "ui/Palette.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

namespace {
constexpr int symbolSpacing = 6;
constexpr int tightPadding = 4;
} // namespace

KitButton::KitButton(QWidget* parent)
    : QAbstractButton(parent) {
    setFont(AppStyle::font(13));
    // Tab reaches the button, but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint when the pointer enters or leaves, which hover effects in paintBackground
    // depend on.
    setAttribute(Qt::WA_Hover);
}

void KitButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

void KitButton::setLabelFont(qreal px, QFont::Weight weight) {
    setFont(AppStyle::font(px, weight));
    updateGeometry();
}

void KitButton::setSymbolSize(int px) {
    m_symbolSize = px;
    updateGeometry();
    update();
}

// Looks at the text as it is now, so set the text first; a later setText doesn't move the help
// between name and description.
void KitButton::setHelpText(const QString& help) {
    m_help = help;
    setToolTip(help);
    updateAccessibility();
}

void KitButton::setContentAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void KitButton::setPadding(const QMargins& padding) {
    m_padding = padding;
    updateGeometry();
}

void KitButton::updateAccessibility() {
    if (text().isEmpty()) {
        setAccessibleName(m_help);
        setAccessibleDescription({});
    } else {
        // With the name cleared, Qt reports the button's text as its name.
        setAccessibleName({});
        setAccessibleDescription(m_help);
    }
}

int KitButton::textWidth() const {
    return AppStyle::textWidth(font(), text());
}

// Zero or less means "as large as the font".
int KitButton::symbolSize() const {
    return m_symbolSize > 0 ? m_symbolSize : QFontInfo(font()).pixelSize();
}

// A 13 px symbol and a text 40 wide give 13 + 6 + 40 = 59. The spacing counts only when both are
// there.
QSize KitButton::contentSize() const {
    const QFontMetrics metrics(font());
    int width = 0;
    int height = metrics.height();
    if (!m_symbol.isEmpty()) {
        width += symbolSize();
        height = std::max(height, symbolSize());
    }
    if (!text().isEmpty()) {
        if (width > 0)
            width += symbolSpacing;
        width += textWidth();
    }
    return {width, height};
}

QSize KitButton::sizeHint() const {
    const QSize content = contentSize();
    return {content.width() + m_padding.left() + m_padding.right(),
            content.height() + m_padding.top() + m_padding.bottom()};
}

QSize KitButton::minimumSizeHint() const {
    // The text may shrink to an ellipsis; the symbol and padding stay.
    const QSize hint = sizeHint();
    const int symbolWidth = m_symbol.isEmpty() ? 0 : symbolSize();
    // With that label and the default padding the hint is 83 and the minimum 13 + 24 + 12 = 49,
    // the 12 being room for the ellipsis. std::min keeps a short label's minimum from exceeding
    // its hint: a lone 13 px symbol stays at 37.
    return {std::min(hint.width(), symbolWidth + m_padding.left() + m_padding.right() + 12), hint.height()};
}

void KitButton::paintBackground(QPainter&, const QRectF&) {}

void KitButton::keyPressEvent(QKeyEvent* event) {
    // ButtonReturn sees the key first; QAbstractButton gets only what it doesn't take.
    if (!ButtonReturn::press(*this, *event))
        QAbstractButton::keyPressEvent(event);
}

void KitButton::focusInEvent(QFocusEvent* event) {
    // Focus given another way, such as by a plain setFocus(), shows no ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void KitButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void KitButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void KitButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The opacity set below applies to all that follows: background, ring and label.
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    else if (isDown())
        painter.setOpacity(0.7);
    paintBackground(painter, QRectF(rect()));
    if (hasFocus() && m_keyboardFocus) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::accentSoft(), 1.0));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius(),
                                cornerRadius());
    }

    const QColor colour = labelColour();
    QRect area = rect().marginsRemoved(m_padding);
    const QSize content = contentSize();
    // A button narrower than its label and padding (a fixed size) gives up padding first.
    if (content.width() > area.width()) {
        // A button 28 wide with padding 12 has only 4 left for a 16 px symbol; the area grows to
        // min(16, 28 - 8) = 16 and is centred at 6. A label of 30 would get 20 and be elided.
        // std::max keeps the area from shrinking where the padding is already under tightPadding.
        area.setWidth(std::max(area.width(), std::min(content.width(), width() - 2 * tightPadding)));
        area.moveLeft((width() - area.width()) / 2);
    }
    const int boxWidth = std::min(content.width(), area.width());
    const QRect box =
        QStyle::alignedRect(layoutDirection(), m_alignment, QSize(boxWidth, area.height()), area);

    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    QRect textArea = box;
    if (!m_symbol.isEmpty()) {
        const int side = symbolSize();
        const QPixmap image = Icons::pixmap(m_symbol, side, colour, devicePixelRatioF());
        const int symbolX = rightToLeft ? box.right() + 1 - side : box.left();
        painter.drawPixmap(QRect(symbolX, box.top() + (box.height() - side) / 2, side, side), image);
        // Without a text no spacing is taken, just as in contentSize.
        const int used = side + (text().isEmpty() ? 0 : symbolSpacing);
        textArea = rightToLeft ? box.adjusted(0, 0, -used, 0) : box.adjusted(used, 0, 0, 0);
    }
    if (!text().isEmpty()) {
        painter.setPen(colour);
        painter.setFont(font());
        const bool fits = textWidth() <= textArea.width();
        const QString shown =
            fits ? text() : QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textArea.width());
        // TextHideMnemonic drops the "&" of a shortcut without underlining its letter, and draws
        // "&&" as one "&".
        painter.drawText(textArea,
                         int(Qt::AlignVCenter | Qt::AlignLeading) | Qt::TextHideMnemonic | Qt::TextDontClip,
                         shown);
    }
}
