#pragma once

#include "ui/KitButton.h"

#include <optional>

// A button without bezel: a symbol, a text or both in one colour (Palette::textSecondary
// unless set), 13 px. Icon-only buttons carry a help text, which is also their accessible
// name. An optional fill behind the label serves the selected rating thumb and the segments
// of SegmentedPicker.
//
//   auto* close = new PlainButton(QStringLiteral("xmark"), QStringLiteral("Hide answer"));
//   close->setLabelFont(10, QFont::DemiBold);
class PlainButton : public KitButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget* parent = nullptr);
    // An icon-only button.
    PlainButton(const QString& symbol, const QString& helpText, QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }
    // A rounded rectangle behind the label; none by default.
    void setFill(std::optional<QColor> fill, qreal cornerRadius = 6);

protected:
    void paintBackground(QPainter& painter, const QRectF& rect) override;
    QColor labelColour() const override { return m_colour; }
    qreal cornerRadius() const override { return m_radius; }

private:
    QColor m_colour;
    std::optional<QColor> m_fill;
    qreal m_radius = 6;
};
