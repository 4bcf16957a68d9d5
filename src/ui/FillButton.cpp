/*
 * Paints the fill, the optional outline and the hover veil behind a label that KitButton draws.
 * KitButton::paintEvent calls paintBackground first, then asks labelColour for the text and symbol
 * colour, and takes cornerRadius for its focus ring. The variant decides fill, label colour and
 * whether the button can be checked.
 */
#include "ui/FillButton.h"

#include "ui/Palette.h"

#include <QPainter>

namespace {
constexpr int defaultHeight = 34;
}

FillButton::FillButton(const QString& text, Variant variant, QWidget* parent)
    : KitButton(parent)
    , m_variant(variant) {
    setText(text);
    setLabelFont(13, QFont::DemiBold);
    setCheckable(variant == Variant::toggle);
    setMinimumHeight(defaultHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FillButton::setVariant(Variant variant) {
    if (m_variant == variant)
        return;
    m_variant = variant;
    // Checkable must follow the variant, since paintBackground reads isChecked for a toggle.
    setCheckable(variant == Variant::toggle);
    update();
}

void FillButton::setCornerRadius(qreal radius) {
    m_radius = radius;
    update();
}

void FillButton::setOutline(std::optional<QColor> colour) {
    m_outline = std::move(colour);
    update();
}

// The label's own hint has no vertical padding by default, so the minimum height usually decides:
// a label 18 high still gives 34. Raising the minimum height raises the hint too.
QSize FillButton::sizeHint() const {
    const QSize hint = KitButton::sizeHint();
    return {hint.width(), std::max(hint.height(), minimumHeight())};
}

// The painter arrives with the opacity for a disabled or pressed button already set, so the fill
// fades along with the label.
void FillButton::paintBackground(QPainter& painter, const QRectF& rect) {
    painter.setPen(Qt::NoPen);
    switch (m_variant) {
    case Variant::primary:
        painter.setBrush(Palette::accentGradient(rect, layoutDirection()));
        break;
    case Variant::secondary:
        painter.setBrush(Palette::surface());
        break;
    case Variant::stop:
        painter.setBrush(Palette::roseDeep());
        break;
    case Variant::toggle:
        painter.setBrush(isChecked() ? Palette::withOpacity(Palette::accent(), 0.18) : Palette::surface());
        break;
    }
    painter.drawRoundedRect(rect, m_radius, m_radius);
    if (m_outline) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(*m_outline, 1.0));
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        // The veil below is drawn with this pen; left on, it would stroke the outline a second
        // time.
        painter.setPen(Qt::NoPen);
    }
    // A pressed button gets no veil, as its lower opacity already marks it. The repaint on
    // entering and leaving comes from WA_Hover, set by KitButton.
    if (underMouse() && isEnabled() && !isDown()) {
        painter.setBrush(Palette::withOpacity(Palette::white(), 0.06));
        painter.drawRoundedRect(rect, m_radius, m_radius);
    }
}

QColor FillButton::labelColour() const {
    switch (m_variant) {
    case Variant::primary:
        return Palette::white();
    case Variant::stop:
        return Palette::rose();
    case Variant::secondary:
    case Variant::toggle:
        break;
    }
    return Palette::text();
}
