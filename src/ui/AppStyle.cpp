/*
 * Sets the application-wide look in one pass: style, palettes, default font and icon theme. The
 * palette and font that apply installs come from helpers that can also be called on their own, and
 * textWidth measures a text in such a font. Nothing is cached here, so each call builds its value
 * afresh.
 */
#include "ui/AppStyle.h"

#include "ui/Icons.h"
#include "ui/KitStyle.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStyleFactory>
#include <QToolTip>
#include <cmath>

void AppStyle::apply(QApplication& app) {
    // The factory returns null when it has no such style, and the application then keeps the style
    // it has. setStyle takes ownership of the new KitStyle.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(new KitStyle(fusion));
    app.setPalette(palette());
    QToolTip::setPalette(palette());
    app.setFont(font(13));
    Icons::useSymbolicTheme();
}

QPalette AppStyle::palette() {
    using namespace Palette;
    QPalette p;
    const auto all = [&p](QPalette::ColorRole role, const QColor& colour) { p.setColor(role, colour); };
    all(QPalette::Window, background());
    all(QPalette::WindowText, text());
    all(QPalette::Base, surface());
    all(QPalette::AlternateBase, background());
    all(QPalette::Text, text());
    all(QPalette::PlaceholderText, withOpacity(textSecondary(), 0.7));
    all(QPalette::Button, surface());
    all(QPalette::ButtonText, text());
    all(QPalette::BrightText, white());
    all(QPalette::Highlight, accent());
    all(QPalette::HighlightedText, white());
    all(QPalette::ToolTipBase, surface());
    all(QPalette::ToolTipText, text());
    all(QPalette::Link, accentSoft());
    all(QPalette::LinkVisited, accentSoft());
    // Fusion draws bevels and frames from these.
    all(QPalette::Light, border());
    all(QPalette::Midlight, border());
    all(QPalette::Mid, border());
    all(QPalette::Dark, backgroundDeep());
    all(QPalette::Shadow, backgroundDeep());

    // setColor without a group fills the active, inactive and disabled groups alike, so the
    // disabled colours must be set after the calls above, which would otherwise overwrite them.
    const QColor dimmed = withOpacity(textSecondary(), 0.5);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Highlight, border());
    return p;
}

QFont AppStyle::font(qreal px, QFont::Weight weight) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // setPixelSize refuses zero and negative sizes, hence the floor of 1: 12.5 gives 13, and 0.3
    // gives 1 rather than 0.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(weight);
    return f;
}

int AppStyle::textWidth(const QFont& font, const QString& text) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QFont AppStyle::font(qreal px, QFont::Weight weight, qreal letterSpacing) {
    QFont f = font(px, weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}
