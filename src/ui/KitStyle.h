#pragma once

#include <QProxyStyle>

// Fusion with the kit's measures where Fusion's own are too tight for the dark look: a push
// button (the standard bezel buttons: "Copy as text", a message box's buttons, a file dialog's)
// keeps buttonPadding between its label and each edge, where Fusion leaves 4 px. A splitter's
// handle is a plain line in the border colour, as wide as the splitter makes it.
//
// Drawn here rather than by a style sheet: a sheet on a container makes every widget inside it
// go through the style sheet engine, which made showing a long review several times slower.
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Room on each side of a push button's label, bezel included.
    static constexpr int buttonPadding = 12;

    // base: the style it refines (Fusion); the proxy takes it over.
    explicit KitStyle(QStyle* base);

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
