#pragma once

#include <QFont>
#include <QPalette>

class QApplication;

// The look every window shares: the Fusion style with the kit's measures (KitStyle), a dark
// palette made from Palette, the system font at 13 px, and the symbolic icon theme. Qt 6.4 has
// no colour-scheme setting, so the dark look is this palette, whatever the desktop prefers.
//
// Sizes are logical pixels: one point of a design size is one logical pixel, set with
// QFont::setPixelSize, so texts keep their proportions at any screen scale and never follow
// the desktop's text-size setting.
class AppStyle {
public:
    // Call once, after the QApplication exists and before the first window is made.
    static void apply(QApplication& app);

    // The dark palette of every window and sheet.
    static QPalette palette();

    // The system font at px logical pixels (rounded to whole pixels) and the weight.
    // Semibold is QFont::DemiBold; fonts without that weight draw the nearest one.
    static QFont font(qreal px, QFont::Weight weight = QFont::Normal);
    // The same with absolute letter spacing in pixels.
    static QFont font(qreal px, QFont::Weight weight, qreal letterSpacing);

    // The width a widget needs to show the text whole on one line: the fractional advances
    // summed, rounded up. QFontMetrics rounds down ("1:02:03" is 46.19 px and gets 46), and
    // eliding to that width cuts the text it was sized for.
    static int textWidth(const QFont& font, const QString& text);
};
