#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The symbols the windows show, by the symbol names of their designs ("gearshape",
// "hand.thumbsup.fill"). Each maps, in one table, to a freedesktop symbolic icon (looked up
// in the desktop's icon theme, then in Adwaita) or to an SVG of our own for what Adwaita 43
// lacks. Symbolic icons are single-colour shapes: they are drawn recoloured, in the colour
// the view gives, never in the theme's own colour.
class Icons {
public:
    // Makes the symbolic icons findable: Adwaita as the fallback theme, Adwaita as the theme
    // where the platform names none (offscreen, a bare X server), and the system's icon
    // folders on the search path. Runs once; icon() calls it too.
    static void useSymbolicTheme();

    // The icon of a symbol name; a null icon, and a warning, for a name the table lacks.
    static QIcon icon(const QString& symbol);

    // The symbol as a square image of px logical pixels in one colour, for a screen of the
    // given device pixel ratio. Cached.
    static QPixmap pixmap(const QString& symbol, int px, const QColor& colour, qreal devicePixelRatio = 1.0);

    // The symbol in one colour as an icon, for the controls that draw icons themselves (menu
    // and combo-box entries), which would otherwise draw the theme's dark grey.
    static QIcon tintedIcon(const QString& symbol, const QColor& colour);

    // The image with every pixel recoloured to colour, its transparency kept.
    static QPixmap tinted(const QPixmap& image, const QColor& colour);

    // Every symbol name of the table, sorted.
    static QStringList symbols();
    // Where a symbol comes from: the freedesktop icon name, or the resource path of our own
    // SVG (":/kestrova/…"); empty for a name the table lacks.
    static QString source(const QString& symbol);
};
