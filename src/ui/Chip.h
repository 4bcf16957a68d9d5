#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

// A capsule with a short text, drawn as written (never as markup): 11 px, padded 8 by 3, with
// an optional leading symbol. Colours are the caller's: setColours, or setTint for the common
// look of a text in one colour on that colour at a low opacity (rating and count chips).
class Chip : public QWidget {
    Q_OBJECT
public:
    explicit Chip(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setSymbol(const QString& symbol);
    void setLabelFont(qreal px, QFont::Weight weight = QFont::Normal);
    void setPadding(int horizontal, int vertical);
    // Text colour, fill and outline; an invalid fill or outline draws none.
    void setColours(const QColor& text, const QColor& fill, const QColor& outline = {});
    // The text in colour on colour at fillOpacity.
    void setTint(const QColor& colour, double fillOpacity = 0.12);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QString m_symbol;
    int m_padX = 8;
    int m_padY = 3;
    QColor m_textColour;
    QColor m_fill;
    QColor m_outline;
};
