#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>

// What the kit's buttons share: a label of an optional symbol and a text, drawn by the button
// itself in one colour, over a background each kind paints (FillButton, PlainButton). A
// disabled button is drawn at opacity 0.5, a pressed one at 0.7.
//
// The text is drawn as written, never as markup. Like every Qt button, "&" before a letter
// makes a shortcut: write outside text with "&" doubled ("&&").
//
// Help text: the tooltip; for a button that has no text when the help is set also its
// accessible name (tests and screen readers find icon-only buttons by it), otherwise its
// accessible description.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit KitButton(QWidget* parent = nullptr);

    // A symbol name of Icons, drawn before the text; empty for none.
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    // The label's font: px logical pixels and weight. The symbol takes the same size unless
    // setSymbolSize says otherwise.
    void setLabelFont(qreal px, QFont::Weight weight = QFont::Normal);
    void setSymbolSize(int px);
    void setHelpText(const QString& help);
    QString helpText() const { return m_help; }
    // Where the label sits (centred by default; Qt::AlignLeading for list rows).
    void setContentAlignment(Qt::Alignment alignment);
    // Space between the label and the button's edges.
    void setPadding(const QMargins& padding);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The fill behind the label; nothing by default.
    virtual void paintBackground(QPainter& painter, const QRectF& rect);
    virtual QColor labelColour() const = 0;
    // The radius of the focus ring drawn while the button has the keyboard's focus.
    virtual qreal cornerRadius() const { return 6; }

private:
    void updateAccessibility();
    int symbolSize() const;
    int textWidth() const;
    QSize contentSize() const;

    QString m_symbol;
    int m_symbolSize = 0;
    QString m_help;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QMargins m_padding{12, 0, 12, 0};
    bool m_keyboardFocus = false;
};
