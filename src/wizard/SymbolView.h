#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One symbol of the icon table drawn in one colour, centred in its own box: the marks and
// icons of the wizard's cards and rows, which change colour with their selection.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    // px: the symbol's size; box: the width and height it takes (at least px).
    SymbolView(const QString& symbol, int px, const QColor& colour, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }
    void setBox(const QSize& box);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_px;
    QColor m_colour;
    QSize m_box;
};
