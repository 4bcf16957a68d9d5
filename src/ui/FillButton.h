#pragma once

#include "ui/KitButton.h"

#include <QColor>
#include <optional>

// A button that draws its own filled rounded rectangle (radius 9 by default) behind its label:
//   primary    the accent gradient, white label (Start, Next, "Answer now", "New session")
//   secondary  Palette::surface, primary text (Repeat, Clear)
//   stop       Palette::roseDeep, rose label (Stop)
//   toggle     a switch drawn as a button ("On top"): checkable, the accent at opacity 0.18
//              while checked, Palette::surface while not. A click flips it and emits toggled;
//              show the bound value with setChecked under a QSignalBlocker.
// The label is 13 px semibold and the button at least 34 high unless set otherwise.
class FillButton : public KitButton {
    Q_OBJECT
public:
    enum class Variant { primary, secondary, stop, toggle };

    explicit FillButton(const QString& text = {}, Variant variant = Variant::primary,
                        QWidget* parent = nullptr);

    void setVariant(Variant variant);
    Variant variant() const { return m_variant; }
    void setCornerRadius(qreal radius);
    // A 1 px line around the fill, for a button on a ground of its own fill's colour (a
    // secondary button in a popover); none by default.
    void setOutline(std::optional<QColor> colour);
    std::optional<QColor> outline() const { return m_outline; }

    QSize sizeHint() const override;

protected:
    void paintBackground(QPainter& painter, const QRectF& rect) override;
    QColor labelColour() const override;
    qreal cornerRadius() const override { return m_radius; }

private:
    Variant m_variant;
    qreal m_radius = 9;
    std::optional<QColor> m_outline;
};
