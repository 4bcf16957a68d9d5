/*
 * Builds the fixed colours and derives gradients and fainter shades from them. Each colour sits in
 * a static inside its accessor, so it is ready even when another file's static initialiser asks
 * for it. The accessors hand out references to these shared objects, while the helpers return new
 * values.
 */
#include "ui/Palette.h"

namespace Palette {

QColor rgb(double red, double green, double blue) {
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

namespace {
// Function-local statics: built once, thread-safe on first use.
QColor channels(int red, int green, int blue) {
    // Dividing by 255.0 keeps the fraction: 79 becomes about 0.31, where an integer division would
    // give 0.
    return rgb(red / 255.0, green / 255.0, blue / 255.0);
}
} // namespace

const QColor& backgroundDeep() {
    static const QColor colour = channels(10, 14, 31);
    return colour;
}
const QColor& background() {
    static const QColor colour = channels(17, 22, 41);
    return colour;
}
const QColor& surface() {
    static const QColor colour = channels(26, 32, 56);
    return colour;
}
const QColor& border() {
    static const QColor colour = channels(42, 49, 82);
    return colour;
}
const QColor& accent() {
    static const QColor colour = channels(79, 107, 255);
    return colour;
}
const QColor& accentSoft() {
    static const QColor colour = channels(157, 184, 255);
    return colour;
}
const QColor& violet() {
    static const QColor colour = channels(163, 91, 255);
    return colour;
}
const QColor& white() {
    static const QColor colour(Qt::white);
    return colour;
}
const QColor& text() {
    static const QColor colour = channels(243, 245, 251);
    return colour;
}
const QColor& textSecondary() {
    static const QColor colour = channels(160, 168, 192);
    return colour;
}
const QColor& amber() {
    static const QColor colour = channels(252, 211, 77);
    return colour;
}
const QColor& rose() {
    static const QColor colour = channels(252, 165, 165);
    return colour;
}
const QColor& roseDeep() {
    static const QColor colour = channels(59, 29, 42);
    return colour;
}
const QColor& accentGradientLeading() {
    static const QColor colour = channels(59, 91, 255);
    return colour;
}
const QColor& accentGradientTrailing() {
    static const QColor colour = channels(139, 69, 247);
    return colour;
}

// Both points share the rect's middle height, so the colour changes only horizontally. For x from
// 0 to 200 the leading colour sits at 0, or at 200 in a right-to-left layout. The points are in
// rect's coordinates, so the painter must use the same ones.
QLinearGradient accentGradient(const QRectF& rect, Qt::LayoutDirection direction) {
    const bool rightToLeft = direction == Qt::RightToLeft;
    const double y = rect.center().y();
    QLinearGradient gradient(QPointF(rightToLeft ? rect.right() : rect.left(), y),
                             QPointF(rightToLeft ? rect.left() : rect.right(), y));
    gradient.setColorAt(0.0, accentGradientLeading());
    gradient.setColorAt(1.0, accentGradientTrailing());
    return gradient;
}

// Multiplies the alpha the colour already has: 0.5 at an opacity of 0.5 gives 0.25.
QColor withOpacity(const QColor& colour, double opacity) {
    QColor faded = colour;
    faded.setAlphaF(float(colour.alphaF() * opacity));
    return faded;
}

} // namespace Palette

const QColor& strengthGreen() {
    // Takes fractions as rgb expects them, so each channel is divided by 255.0 here.
    static const QColor colour = Palette::rgb(52 / 255.0, 211 / 255.0, 153 / 255.0);
    return colour;
}
