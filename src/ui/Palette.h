#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

// The application's fixed colours, shared by every window: a dark theme whose two darkest
// entries are the window backgrounds. Views take colours from here and nothing else; a
// lighter or fainter shade is a palette colour with an opacity of the view's own
// (withOpacity). Each entry is built once, on first use, and never changes.
namespace Palette {

// An opaque sRGB colour from three components in 0…1 (an 8-bit channel divided by 255).
QColor rgb(double red, double green, double blue);

const QColor& backgroundDeep(); // #0A0E1F: sunken boxes, the sign-in background
const QColor& background();     // #111629: window backgrounds
const QColor& surface();        // #1A2038: raised fills (secondary buttons, cards, rows, editors)
const QColor& border();         // #2A3152: dividers and outlines
const QColor& accent();         // #4F6BFF: the tint; selection marks, active chips
const QColor& accentSoft();     // #9DB8FF: light accent text and marks
const QColor& violet();         // #A35BFF: the far end of the debrief's gradient
const QColor& white();          // #FFFFFF: text and icons on the accent gradient
const QColor& text();           // #F3F5FB: primary text
const QColor& textSecondary();  // #A0A8C0: secondary text, captions, plain-button icons
const QColor& amber();          // #FCD34D: notes and warnings
const QColor& rose();           // #FCA5A5: errors, the Stop label, negative marks
const QColor& roseDeep();       // #3B1D2A: the Stop button's fill

// The two ends of the accent gradient: #3B5BFF on the leading side, #8B45F7 on the trailing.
const QColor& accentGradientLeading();
const QColor& accentGradientTrailing();
// The accent gradient across rect, from its leading edge to its trailing edge: left to right
// in a left-to-right layout, right to left in a right-to-left one.
QLinearGradient accentGradient(const QRectF& rect, Qt::LayoutDirection direction = Qt::LeftToRight);

// The colour at the given opacity (0…1), for the fainter shades the views use.
QColor withOpacity(const QColor& colour, double opacity);

} // namespace Palette

// The one colour outside the palette: the mark of "strong" ratings and of what worked
// (#34D399), in the questions step's readiness line and the debrief.
const QColor& strengthGreen();
