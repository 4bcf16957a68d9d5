#pragma once

#include <QProxyStyle>

// Fusion with the kit's measures where Fusion's own are too tight for the dark look: a push
// button (the standard bezel buttons: "Copy as text", a message box's buttons, a file dialog's)
// keeps buttonPadding between its label and each edge, where Fusion leaves 4 px.
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Room on each side of a push button's label, bezel included.
    static constexpr int buttonPadding = 12;

    // base: the style it refines (Fusion); the proxy takes it over.
    explicit KitStyle(QStyle* base);

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
};
